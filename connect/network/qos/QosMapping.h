#pragma once
// Between a packet-data profile's QoS blocks and the QoS sheet's pages: the
// release 97 classes pass as they are, except the mean throughput, stored
// as 31 (best effort) where the page's list holds 19; the release 99 values
// pair up as (minimum, requested); the four ratio texts go through the
// pages' tables, so a text the tables do not know leaves the page's choice
// and the profile always receives a table text.
#include "connect/app/records/ProfileRecord.h"
#include "connect/network/qos/R97QOSDlg.h"
#include "connect/network/qos/R99QOSDlg.h"

namespace nuvgprs {

void QosFromProfile(const CONNPROFILE& profile, CR97QOSDlg& r97, CR99QOSDlg& r99);
void QosToProfile(const CR97QOSDlg& r97, const CR99QOSDlg& r99, CONNPROFILE& profile);

}  // namespace nuvgprs
