#pragma once
// The access key of a control's text ("Profile &name :" gives 'n'), or 0,
// as Qt finds it for the key Alt+letter ("&&" is a plain '&').
#include <QChar>
#include <QKeySequence>
#include <QString>

namespace nuvtest {

inline char AccessKeyOf(const QString& text) {
  const QKeySequence key = QKeySequence::mnemonic(text);
  if (key.isEmpty()) return 0;
  return static_cast<char>(QChar(key[0] & ~Qt::KeyboardModifierMask).toLower().toLatin1());
}

}  // namespace nuvtest
