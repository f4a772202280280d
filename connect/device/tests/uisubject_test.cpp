// The state subject through the application's observer list, and the
// measure of the icon menus' owner-drawn items.
#include <gtest/gtest.h>

#include <vector>

#include "connect/device/UISubject.h"
#include "connect/device/tests/LayerServices.h"

namespace nuvgprs {
namespace {

class RecordingObserver : public CUIObserver {
 public:
  void OnUIStateChanged(CUISubject* subject) override { states.push_back(subject->GetState()); }
  std::vector<int> states;
};

class ControllerLikeSubject : public CUISubject {
 public:
  int GetState() override { return state; }
  int state = 16;
};

TEST(UISubjectTest, ObserversAreToldInTheOrderAddedAndTwiceWhenAddedTwice) {
  devicetest::TestLayerServices services;
  ControllerLikeSubject subject;
  subject.NotifyObservers();  // an empty list: nothing happens
  RecordingObserver first;
  RecordingObserver second;
  subject.AddObserver(&first);
  subject.AddObserver(&second);
  subject.AddObserver(&first);
  subject.NotifyObservers();
  EXPECT_EQ(first.states, (std::vector<int>{16, 16}));
  EXPECT_EQ(second.states, (std::vector<int>{16}));
  // Another subject reaches the same list: it is the application's.
  CUISubject plain;
  plain.NotifyObservers();
  EXPECT_EQ(second.states, (std::vector<int>{16, -1}));
  EXPECT_EQ(services.Observers().size(), 3u);
}

TEST(UISubjectTest, AnIconMenuItemMeasuresItsRecordOr100By16) {
  struct MeasureCase {
    const char* name;
    bool record;
    IconMenuItemRecord item;
    IconMenuItemSize expected;
  };
  const MeasureCase cases[] = {
      {"no record", false, {}, {100, 16}},
      {"the record's size", true, {182, 22}, {182, 22}},
      {"no minimum", true, {3, 1}, {3, 1}},
      {"an empty text", true, {0, 0}, {0, 0}},
  };
  for (const MeasureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MeasureIconMenuItem(c.record ? &c.item : nullptr), c.expected);
  }
}

}  // namespace
}  // namespace nuvgprs
