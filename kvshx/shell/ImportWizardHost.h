#pragma once
// The import wizard as the application context opens and closes it.
//
// The context collects the files of a drop or a paste (its pending list),
// then opens one wizard on that list for the target phone. The wizard
// checks and prepares each file and marks the ones it accepts, leaving in
// the item's folder the files the phone gets ("T" + key + extension) and
// their preview ("M" + key + extension); when the user ends it, it calls
// CAppDatas::onCloseWizard, which copies the accepted items' four files
// into the phone's folder and registers them in its device repository.
//
// IImportWizard is the face the context needs; the media side provides
// the real wizard through SetImportWizardMaker. CStandInImportWizard is
// the one the extension uses while no other is given: it accepts every
// item (at most 100), copies each work file to its "T" and "M" files and,
// when it closes by itself, hands over at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kvshx/shell/ImportItem.h"
#include "platform/image/Bitmap.h"
#include "platform/messages/WindowHandle.h"

namespace kvshx {

class IImportWizard {
 public:
  virtual ~IImportWizard() = default;
  // Set before Show: the context's pending list (it stays the context's),
  // the banner pictures (the context's) and the target phone's screen name.
  virtual void SetImportList(CImportList* list) = 0;
  virtual void SetPictures(plat::Bitmap* background, plat::Bitmap* band, plat::Bitmap* logo) = 0;
  virtual void SetPhoneName(std::u16string_view screenName) = 0;
  // Makes the wizard's window a child of `parent`, on top; false when it cannot be made.
  virtual bool Show(plat::WindowHandle parent) = 0;
  [[nodiscard]] virtual plat::WindowHandle GetWindow() const = 0;
  // The target phone when the wizard ends (the user may have chosen another).
  [[nodiscard]] virtual std::u16string GetPhoneName() const = 0;
};

using ImportWizardMaker = std::function<std::unique_ptr<IImportWizard>()>;

// What a stand-in wizard decides of an item's category: the phone's format
// of its extension, else by the usual extensions (pictures, sounds, videos).
[[nodiscard]] std::int32_t ImportCategoryOf(std::u16string_view screenName, std::u16string_view extension);

class CStandInImportWizard final : public IImportWizard {
 public:
  // With `closeByItself` the wizard ends (code 1) as soon as the
  // thread's events are next handled; otherwise whoever holds it ends it.
  explicit CStandInImportWizard(bool closeByItself) : m_bCloseByItself(closeByItself) {}

  void SetImportList(CImportList* list) override { m_pList = list; }
  void SetPictures(plat::Bitmap*, plat::Bitmap*, plat::Bitmap*) override {}
  void SetPhoneName(std::u16string_view screenName) override { m_szPhone = screenName; }
  bool Show(plat::WindowHandle parent) override;
  [[nodiscard]] plat::WindowHandle GetWindow() const override { return m_hParent; }
  [[nodiscard]] std::u16string GetPhoneName() const override { return m_szPhone; }

 private:
  CImportList* m_pList = nullptr;
  std::u16string m_szPhone;
  plat::WindowHandle m_hParent;
  bool m_bCloseByItself;
};

}  // namespace kvshx
