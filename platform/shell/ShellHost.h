#pragma once
// The shell host: this platform's Explorer window for the namespace
// extensions registered under My Computer.
//
// It finds each extension as Explorer does: a class under the key
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Explorer\MyComputer\Namespace
// (kMyComputerNamespace), created through its InprocServer32 (the library
// loaded, started by its DllMain, stopped at the end), initialised with the
// junction's item list. The window shows the namespace tree on the left
// (each folder's sub-folders enumerated when it opens) and the open
// folder's view on the right: the view the folder makes (IShellView, in
// the pane's window), or, while the folder gives none, the host's own list
// of the folder's items (names, icons and type names from the extension
// and the desktop's MIME data), sorted by the folder's CompareIDs.
//
// The host is the view's IShellBrowser: the shared menu bar (File, Edit,
// View and Help, the view's own items among them), the status bar, the
// toolbar and the tree. It receives the extension's SHChangeNotify (the
// tree and the list follow) and its ShellExecuteExW navigation ("open",
// "explore" with an item list). Items' context menus come from the folder
// (IContextMenu, identifiers from 1); an extension's icon has the host's
// "Open" and what the handlers registered under its class's
// shellex\ContextMenuHandlers add. The host's own texts follow the
// desktop's language (the user's locale). Files come and go as "text/uri-list"
// with other programs: drops on a tree item, a list item or the list
// reach the folder's drop target; a drag from the list and Edit > Copy
// hand on the folder's data object. The last folder opened is kept (its
// item list, in the user's hive) and opened again at the next start; a
// kept list the extension no longer knows opens the root instead.
#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/ShellApi.h"
#include "platform/shell/ShellInterfaces.h"
#include "platform/ui/Window.h"

class QTreeWidget;
class QTreeWidgetItem;
class QStackedWidget;
class QLabel;

namespace plat {
struct ShellChange;
}

namespace plat::shell {

// Where the host keeps its last folder (HKCU, value "LastFolder", binary).
inline constexpr char kShellHostKey[] = "Software\\NUV\\Platform\\ShellHost";
inline constexpr char kMyComputerNamespace[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\Namespace";

class ShellHostWindow : public QMainWindow {
 public:
  ShellHostWindow();
  ~ShellHostWindow() override;

  // Loads the registered extensions into the tree; false when there is none.
  bool LoadNamespaces();
  // Opens the folder of that absolute list (the tree follows); false when no folder of the tree has it.
  bool OpenFolder(const std::vector<std::uint8_t>& absoluteList);
  // Opens the folder of those display names from the tree's root ("Dravinsel Multimedia", a phone, ...).
  bool OpenFolderByNames(const std::vector<std::string>& names);
  // Opens the kept folder, or the first extension's root.
  void OpenLastFolder();
  // Reads the open folder's items again.
  void Refresh();
  // Whether a folder's own view is asked for (true) or the host's list is
  // always shown (a classic list of the namespace).
  void SetFolderViews(bool use) { folderViews_ = use; }

  // --- what tests look at ---
  [[nodiscard]] QTreeWidget* Tree() const { return tree_; }
  // The host's own list (shown while the folder gives no view).
  [[nodiscard]] QTreeWidget* ItemList() const { return list_; }
  [[nodiscard]] std::string StatusText() const;
  [[nodiscard]] const std::vector<std::uint8_t>& CurrentFolder() const { return currentList_; }
  [[nodiscard]] IShellView* ActiveView() const { return view_.Get(); }
  // The widget the folder's view stands in (its window's widget).
  [[nodiscard]] QWidget* ViewHost() const { return viewHost_; }
  // The names of the open folder's items as the list shows them.
  [[nodiscard]] std::vector<std::string> ListedNames() const;
  // Drops `paths` (local files) at a list row (-1: the list's background) as another program would.
  std::uint32_t DropFiles(const std::vector<std::string>& paths, int row, std::uint32_t offered);
  // The files the selected rows give to other programs (what a drag or a copy hands on).
  [[nodiscard]] std::vector<std::string> SelectionFiles();
  // Runs the context menu command `verb` of the list's row (or of the tree item).
  HRESULT InvokeRowCommand(int row, const char* verb);

  class Browser;
  struct Node;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class Browser;
  friend class HostDropTarget;

  void BuildMenus();
  // The menu bar from a shared menu (null: the host's own).
  void SetMenuBarFrom(ui::Menu* shared);
  void SetViewToolbar(const TBBUTTON* buttons, std::uint32_t count);
  void Command(unsigned id);
  ComPtr<IDropTarget> TreeDropTarget(QTreeWidgetItem* item);
  void FillChildren(QTreeWidgetItem* item);
  void ShowFolder(QTreeWidgetItem* item);
  void FillOwnList();
  void ShowContextMenu(QTreeWidgetItem* treeItem, int row, const QPoint& global);
  // The menu of an extension's icon: the host's "Open" and the items of the
  // context-menu handlers registered for its class (shellex\ContextMenuHandlers).
  void ShowJunctionMenu(QTreeWidgetItem* item, const QPoint& global);
  [[nodiscard]] std::vector<ComPtr<IContextMenu>> JunctionHandlers(const Node& node) const;
  void OnChange(const plat::ShellChange& change);
  void RefreshIcons(QTreeWidgetItem* item);
  bool Navigate(LPCITEMIDLIST absoluteList);
  [[nodiscard]] Node* NodeOf(QTreeWidgetItem* item) const;
  [[nodiscard]] QTreeWidgetItem* FindTreeItem(const std::vector<std::uint8_t>& absoluteList, bool expand);
  ComPtr<IDataObject> SelectionData();
  ComPtr<IDropTarget> DropTargetAt(int row);
  void CopySelection();
  void PasteFiles();
  void KeepCurrentFolder();

  QTreeWidget* tree_ = nullptr;
  QStackedWidget* pane_ = nullptr;
  QWidget* viewHost_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QLabel* status_ = nullptr;
  class QToolBar* toolbar_ = nullptr;
  std::vector<class QAction*> viewActions_;
  std::vector<std::unique_ptr<Node>> nodes_;
  QTreeWidgetItem* current_ = nullptr;
  std::vector<std::uint8_t> currentList_;
  // The open folder's items, in list order (relative lists).
  std::vector<std::vector<std::uint8_t>> rows_;
  ComPtr<IShellView> view_;
  bool folderViews_ = true;
  Browser* browser_ = nullptr;
  std::unique_ptr<class HostDropTarget> listDrop_, treeDrop_;
  std::unique_ptr<ui::Window> listWindow_, treeWindow_, viewHostWindow_, selfWindow_;
};

// The program: the host window on the registered extensions; the exit code.
int RunShellHost(int argc, char** argv);

}  // namespace plat::shell
