#pragma once
// What the document tells its lists and counters when its data changed.
// The tab view implements it; without one (tests, start-up) nothing is
// told. Which refresh a list does is its own business.
namespace dravinsel {

enum class DocumentPart { Contacts, Messages, Calls, Calendar };

class IDocumentViews {
 public:
  virtual ~IDocumentViews() = default;
  virtual void Refresh(DocumentPart part) = 0;
};

}  // namespace dravinsel
