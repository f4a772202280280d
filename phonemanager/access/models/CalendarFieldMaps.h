#pragma once
// CCalendarFieldMaps: the calendar interface of the object-store object:
// which fields of the document's calendar items the phone keeps (two field
// maps, events and tasks, each a counted list of field numbers whose first
// entry is -1, and the unsupported-fields mask), whether events and tasks
// are kept at all, and their reads, writes and deletions. This base answers
// as a phone without a calendar: the maps -1, 0 .. 11, every field
// unsupported, every operation 0. CFamilyCalendarFieldMaps is the phone
// family's calendar.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "phonemanager/access/sms/ObjectStore.h"

namespace dravinsel {

class CCalendarFieldMaps : public virtual CATPhoneChannel, public virtual CObjectStore {
 public:
  CCalendarFieldMaps();
  ~CCalendarFieldMaps() override = default;

  virtual const std::uint32_t* GetUnsupportedFieldsMask() { return &unsupportedFields_; }
  virtual int IsVEventEnabled() { return 0; }
  virtual int IsVTodoEnabled() { return 0; }
  virtual int IsUTCCompatible() { return 1; }
  virtual int ReadEventObjects(const ObjectCallback& callback, bool full, int maximum) {
    (void)callback, (void)full, (void)maximum;
    return 0;
  }
  virtual int ReadTaskObjects(const ObjectCallback& callback, bool full, int maximum) {
    (void)callback, (void)full, (void)maximum;
    return 0;
  }
  virtual int DeleteCalendarObject(std::string_view identifier) {
    (void)identifier;
    return 0;
  }
  virtual int WriteCalendarObject(std::string_view vcalendar, std::string& name, int outputSize) {
    (void)vcalendar, (void)name, (void)outputSize;
    return 0;
  }
  virtual int GetEventIndexRange(int& a, int& b, int& c, int& d) {
    (void)a, (void)b, (void)c, (void)d;
    return 0;
  }
  virtual int GetEventCount(int& count, int& capacity) {
    (void)count, (void)capacity;
    return 0;
  }
  virtual int GetTaskIndexRange(int& a, int& b, int& c, int& d) {
    (void)a, (void)b, (void)c, (void)d;
    return 0;
  }
  virtual int GetTaskCount(int& count, int& capacity) {
    (void)count, (void)capacity;
    return 0;
  }
  virtual int IsPSEventCompatible() { return 0; }
  virtual int IsPSTaskCompatible() { return 0; }

  [[nodiscard]] const std::vector<std::int32_t>& eventMap() const noexcept { return eventMap_; }
  [[nodiscard]] const std::vector<std::int32_t>& taskMap() const noexcept { return taskMap_; }

 protected:
  std::vector<std::int32_t> eventMap_;
  std::vector<std::int32_t> taskMap_;
  std::uint32_t unsupportedFields_ = 0xFFFFFFFFu;
};

}  // namespace dravinsel
