#pragma once
// Typing into the label editor a report list has open (EditLabel), as the
// user does: the text replaces the editor's and Enter confirms it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

namespace dravinsel::uitest {

inline void TypeInRowEditor(QAbstractItemView& view, const char* text) {
  QLineEdit* editor = nullptr;
  for (QLineEdit* e : view.viewport()->findChildren<QLineEdit*>()) {
    if (e->isVisible()) editor = e;
  }
  ASSERT_NE(editor, nullptr) << "no row editor open";
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace dravinsel::uitest
