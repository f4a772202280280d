#pragma once
// CWIFIDetect: the application's wireless LAN detector. It runs the
// adapter enumeration when it is made (so the list is ready when the user
// first asks) and later creates the board object for the chosen adapter
// (NDISBoards.h) through Instanciate.
//
//   CWIFIDetect detect;                          // enumerates
//   CNDIS_Generic* board = detect.Instanciate("", true);
//   if (board != nullptr && board->DetectMac(adapter->m_szNdisName) == 0) ...
//
// Instanciate (name, true): none while the enumeration can't complete,
// for the first call after the constructor's enumeration (the constructor
// only enumerates), when no wireless adapter is found, or when no adapter
// answers to the name; otherwise the new board, which the detector owns
// until the next Instanciate or its own end. Instanciate (name, false)
// deletes the board.
#include <memory>
#include <string_view>

#include "connect/network/wifi/NDISBoards.h"
#include "connect/network/wifi/NDISGeneric.h"

namespace nuvgprs {

class CWIFIDetect : public CNDIS_Generic {
 public:
  explicit CWIFIDetect(std::string_view kitLibrary = kKitLibrary);
  ~CWIFIDetect() override;

  CNDIS_Generic* Instanciate(std::string_view name, bool create);
  [[nodiscard]] CNDISBoard* board() const { return board_.get(); }
  [[nodiscard]] bool launchedByConstructor() const { return launchedByConstructor_; }

 private:
  void ClearLaunchedByConstructor();

  bool launchedByConstructor_ = true;
  std::unique_ptr<CNDISBoard> board_;
};

}  // namespace nuvgprs
