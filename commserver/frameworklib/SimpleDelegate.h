#pragma once
// CSimpleDelegate: a single-target delegate, a bound member operation of a
// target object called with the argument object given at construction.
// CGenericNotify is its form on CCommObject.
//
// AddDelegate replaces target and operation; Invoke calls the operation when
// both are set (false otherwise) and returns its result. Both run under the
// delegate's monitor, so a delegate is never changed during a call; the call
// itself runs with the monitor held. Neither object is owned.
#include "commserver/frameworklib/CommObject.h"
#include "commserver/frameworklib/FrameworkExport.h"
#include "commserver/frameworklib/Monitor.h"

namespace System {

template <class TTarget, class TArgument>
class CSimpleDelegate {
 public:
  using Operation = bool (TTarget::*)(TArgument*);

  explicit CSimpleDelegate(TArgument* argument) : m_pArgument(argument) {}
  virtual ~CSimpleDelegate() = default;
  CSimpleDelegate(const CSimpleDelegate&) = delete;
  CSimpleDelegate& operator=(const CSimpleDelegate&) = delete;

  void AddDelegate(TTarget* target, Operation operation) {
    Threading::CMonitorLock lock(m_Monitor);
    m_pTarget = target;
    m_Operation = operation;
  }

  bool Invoke() {
    Threading::CMonitorLock lock(m_Monitor);
    if (m_pTarget == nullptr || m_Operation == nullptr) return false;
    return (m_pTarget->*m_Operation)(m_pArgument);
  }

  [[nodiscard]] bool IsValid() {
    Threading::CMonitorLock lock(m_Monitor);
    return m_pTarget != nullptr && m_Operation != nullptr;
  }

 private:
  Threading::CMonitor m_Monitor;
  TTarget* m_pTarget = nullptr;
  TArgument* m_pArgument;
  Operation m_Operation = nullptr;
};

class KVFRMKL_API CGenericNotify : public CSimpleDelegate<CCommObject, CCommObject> {
 public:
  explicit CGenericNotify(CCommObject* argument) : CSimpleDelegate<CCommObject, CCommObject>(argument) {}
  ~CGenericNotify() override;
};

}  // namespace System
