// Where a skinned button draws its icon and its text: a message box's "OK"
// with its mark beside it (not under it), alone, or against an edge.
#include <gtest/gtest.h>

#include "platform/skin/SkinKitState.h"

namespace {

using plat::skinkit::LayOutSkinButton;

// Worked numbers for the 80 x 24 area: icon 16, gap 4 and text 20 make a group of 40, so centred
// it starts at (80 - 40) / 2 = 20 and the text at 40. Edges keep a margin of 6: on the right the
// group starts at 80 - 6 - 40 = 34. With no text the gap goes too, so the icon sits at 32.
TEST(SkinButtonLayoutTest, TheIconSitsBesideTheTextNeverUnderIt) {
  const QRect area(0, 0, 80, 24);
  struct Case {
    const char* name;
    QSize icon;
    int textWidth;
    int flags;
    QRect iconAt;  // null: no icon
    // Where the text rectangle begins. For centred text alone that is 0, the whole area, and the
    // flags do the centring.
    int textLeft;
    int textFlags;
  } const cases[] = {
      {"text alone, centred as before", QSize(), 20, Qt::AlignCenter, QRect(), 0, Qt::AlignCenter},
      {"icon and text centred as one group", QSize(16, 16), 20, Qt::AlignCenter, QRect(20, 4, 16, 16), 40,
       Qt::AlignVCenter | Qt::AlignLeft},
      {"icon alone, centred", QSize(16, 16), 0, Qt::AlignCenter, QRect(32, 4, 16, 16), 48,
       Qt::AlignVCenter | Qt::AlignLeft},
      {"against the left edge", QSize(16, 16), 20, Qt::AlignVCenter | Qt::AlignLeft, QRect(6, 4, 16, 16), 26,
       Qt::AlignVCenter | Qt::AlignLeft},
      {"against the right edge", QSize(16, 16), 20, Qt::AlignVCenter | Qt::AlignRight, QRect(34, 4, 16, 16), 54,
       Qt::AlignVCenter | Qt::AlignLeft},
      {"text alone at the left edge keeps its room", QSize(), 20, Qt::AlignVCenter | Qt::AlignLeft, QRect(), 6,
       Qt::AlignVCenter | Qt::AlignLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const plat::skinkit::SkinButtonFaces faces = LayOutSkinButton(area, c.icon, c.textWidth, c.flags);
    EXPECT_EQ(faces.icon, c.iconAt);
    EXPECT_EQ(faces.text.left(), c.textLeft);
    EXPECT_EQ(faces.textFlags, c.textFlags);
    if (!c.iconAt.isNull()) EXPECT_GE(faces.text.left(), faces.icon.right() + 1) << "nothing drawn over the icon";
    // QRect's right() is the last column inside, 79 here, hence the + 1.
    EXPECT_LE(faces.text.left() + c.textWidth, area.right() + 1);
  }
}

}  // namespace
