#pragma once
// The class lists of both QoS pages exchange their selected position with
// the page's value. A stored value no entry shows (another tool's profile,
// a class a later edition added) leaves the list without a selection; the
// value then stays as it was instead of becoming -1, which the profile
// would keep as 4294967295 and send to the phone.
#include <QComboBox>

#include "platform/ui/DataExchange.h"
#include "platform/ui/Dialog.h"

namespace nuvgprs {

inline void DDX_QosList(plat::ui::DataExchange& dx, int id, int& position) {
  auto* list = qobject_cast<QComboBox*>(&dx.dialog().Control(id));
  if (dx.m_bSaveAndValidate && list != nullptr && list->currentIndex() < 0) return;
  plat::ui::DDX_CBIndex(dx, id, position);
}

}  // namespace nuvgprs
