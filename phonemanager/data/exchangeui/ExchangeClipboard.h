#pragma once
// What the lists put on the clipboard and into their drags, and the
// clipboard writer the document's keeping uses.
//  - address list, copy: one vCard file per selected entry in "dvz_clp",
//    offered as a dropped-file list (the document keeps it, so its files go
//    when the clipboard is set again or the document closes);
//  - address list, drag: the files in "dvz_ole", then the private format
//    of the running drag (COwnDrag);
//  - event and task lists, copy: their vCalendar text as plain text.
#include <vector>

#include "phonemanager/data/exchange/DropDataKeeper.h"
#include "platform/ui/DataObject.h"

namespace dravinsel {

class CContactNumber;
class CCalendarItem;

// Puts a block on the system clipboard (emptied first).
[[nodiscard]] CDropDataKeeper::ClipboardWriter SystemClipboardWriter();

// The address list's copy; false when no file could be written or the
// clipboard could not be had.
bool CopyContactsToClipboard(CDropDataKeeper& keeper, const std::vector<CContactNumber*>& entries);
// The address list's drag offer (files and the private format); the drag
// is begun in COwnDrag and must be ended by the caller.
[[nodiscard]] plat::ui::DataObject ContactDragData(CDropDataKeeper& keeper,
                                                   const std::vector<CContactNumber*>& entries);
// The calendar lists' copy.
bool CopyCalendarToClipboard(CDropDataKeeper& keeper, const std::vector<const CCalendarItem*>& items,
                             bool vObjectMarvo);

}  // namespace dravinsel
