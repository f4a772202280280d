#pragma once
// CFamilyCalendarFieldMaps: the calendar of the phone family with an object
// store: events ("VEVENT") and tasks ("VTODO") are objects of the store
// from version 2.0 on, read, written ("VCAL") and deleted through its
// CObjectStoreCommands part; times travel as local time (not UTC). The
// field maps and the unsupported-fields mask are the family's, with a
// changed mask for the third-generation models (kThirdGenerationModels).
#include <array>
#include <string_view>

#include "phonemanager/access/models/CalendarFieldMaps.h"
#include "phonemanager/access/models/ObjectStoreCommands.h"

namespace dravinsel {

class CFamilyCalendarFieldMaps : public virtual CCalendarFieldMaps, public virtual CObjectStoreCommands {
 public:
  static constexpr std::uint32_t kFamilyMask = 0x1884;        // fields 2, 7, 11, 12
  static constexpr std::uint32_t kThirdGenerationMask = 0x08C4;  // fields 2, 6, 7, 11
  // The models (as "+CGMM" answers them) that keep field 12 but not field 6.
  static constexpr std::array<std::string_view, 2> kThirdGenerationModels{"MX-380", "MX-390"};

  CFamilyCalendarFieldMaps(float version, int profileNumber, IPortChannel* transport, GSM_Generic* model);
  ~CFamilyCalendarFieldMaps() override = default;

  int IsVEventEnabled() override;
  int IsVTodoEnabled() override { return IsVEventEnabled(); }
  int IsUTCCompatible() override { return 0; }
  int ReadEventObjects(const ObjectCallback& callback, bool full, int maximum) override;
  int ReadTaskObjects(const ObjectCallback& callback, bool full, int maximum) override;
  int DeleteCalendarObject(std::string_view identifier) override { return DeleteObject(identifier); }
  int WriteCalendarObject(std::string_view vcalendar, std::string& name, int outputSize) override;
  int GetEventIndexRange(int& a, int& b, int& c, int& d) override { return GetIndexRange(a, b, c, d); }
  int GetEventCount(int& count, int& capacity) override { return GetObjectCount(count, capacity, kCategoryEvents); }
  int GetTaskIndexRange(int& a, int& b, int& c, int& d) override { return GetIndexRange(a, b, c, d); }
  int GetTaskCount(int& count, int& capacity) override { return GetObjectCount(count, capacity, kCategoryTasks); }
  int IsPSEventCompatible() override { return IsVEventEnabled(); }
  int IsPSTaskCompatible() override { return IsVEventEnabled(); }
};

}  // namespace dravinsel
