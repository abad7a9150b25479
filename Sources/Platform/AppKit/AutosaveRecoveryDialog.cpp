/*
 * Asks which autosaved documents to bring back and then acts on the answer, in two separate steps.
 * ask() runs the dialog modally and returns a Choice holding copies of the document records, so
 * the result outlives the dialog. carryOut() takes that Choice later and passes each record to the
 * controller. The caller can therefore finish other launch work between the two. Both buttons
 * close the dialog the same way; the stored answer tells them apart.
 */
#include "Platform/AppKit/AutosaveRecoveryDialog.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Platform/Foundation/Log.h"

namespace vl {

namespace {

// Gives a line such as "Plan (never saved, autosaved <date>)", or "Plan (changes to /docs/Plan.x,
// autosaved <date>)" when the document has a file. The date is taken as seconds since the epoch
// and written in the locale's short format.
QString describe(const DocumentController::AutosavedDocument& document) {
  const QString where = document.filePath.empty()
                            ? QStringLiteral("never saved")
                            : QStringLiteral("changes to %1").arg(QString::fromStdString(document.filePath));
  const QString when = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(document.date))
                           .toString(QLocale().dateTimeFormat(QLocale::ShortFormat));
  return QStringLiteral("%1 (%2, autosaved %3)").arg(QString::fromStdString(document.displayName), where, when);
}

}  // namespace

AutosaveRecoveryDialog::AutosaveRecoveryDialog(std::vector<DocumentController::AutosavedDocument> documents,
                                               QWidget* parent)
    : QDialog(parent), documents_(std::move(documents)) {
  setObjectName(QStringLiteral("autosaveRecoveryDialog"));
  setWindowTitle(QStringLiteral("Recover Documents"));
  setAccessibleName(windowTitle());
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* message = new QLabel(QStringLiteral("<b>Vellora 3 did not quit normally.</b><br>These documents have changes "
                                            "that were not saved. Reopen the checked ones to keep working on them; "
                                            "the unchecked ones are discarded."),
                             this);
  message->setWordWrap(true);
  layout->addWidget(message);

  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("recoveredDocuments"));
  list_->setAccessibleName(QStringLiteral("Recovered documents"));
  // Rows are added in the order of documents_, with no sorting, because choice() matches a row to
  // its document by index.
  for (const auto& document : documents_) {
    auto* item = new QListWidgetItem(describe(document), list_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setToolTip(QString::fromStdString(document.filePath.empty() ? document.displayName : document.filePath));
  }
  layout->addWidget(list_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* reopen = buttons->addButton(QStringLiteral("Reopen"), QDialogButtonBox::AcceptRole);
  reopen->setObjectName(QStringLiteral("reopenButton"));
  reopen->setAccessibleName(QStringLiteral("Reopen"));
  // Return triggers Reopen. Discard has autoDefault off below, so that moving the focus to it does
  // not make it the default button.
  reopen->setDefault(true);
  QPushButton* discard = buttons->addButton(QStringLiteral("Discard"), QDialogButtonBox::DestructiveRole);
  discard->setObjectName(QStringLiteral("discardButton"));
  discard->setAccessibleName(QStringLiteral("Discard"));
  discard->setAutoDefault(false);
  // The clicks are connected directly because a button box emits neither accepted nor rejected for
  // a DestructiveRole button. Closing the dialog by Escape or its title bar runs neither handler
  // and leaves the answer at Later.
  connect(reopen, &QPushButton::clicked, this, [this] {
    answer_ = Answer::Reopen;
    accept();
  });
  connect(discard, &QPushButton::clicked, this, [this] {
    answer_ = Answer::Discard;
    accept();
  });
  layout->addWidget(buttons);
  setMinimumWidth(560);
  reopen->setFocus();
}

AutosaveRecoveryDialog::Choice AutosaveRecoveryDialog::choice() const {
  Choice choice;
  choice.answer = answer_;
  // Both lists stay empty for Later, so carryOut() has nothing to discard or reopen and the copies
  // remain.
  if (answer_ == Answer::Later) return choice;
  for (int row = 0; row < list_->count() && row < static_cast<int>(documents_.size()); ++row) {
    // With three documents and the second unchecked, Reopen puts the first and third in reopen and
    // the second in discard. Discard ignores the check marks and puts all three in discard.
    const bool keep = answer_ == Answer::Reopen && list_->item(row)->checkState() == Qt::Checked;
    (keep ? choice.reopen : choice.discard).push_back(documents_[static_cast<size_t>(row)]);
  }
  return choice;
}

AutosaveRecoveryDialog::Choice AutosaveRecoveryDialog::ask(DocumentController& controller) {
  std::vector<DocumentController::AutosavedDocument> documents = controller.recoverableDocuments();
  // The default Choice has the answer Later and empty lists, so the caller can pass it to
  // carryOut() without a special case.
  if (documents.empty()) return {};
  AutosaveRecoveryDialog dialog(std::move(documents));
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  // Runs a nested event loop until the dialog ends, so timers and other events are still delivered
  // while the caller waits.
  dialog.exec();
  return dialog.choice();
}

// Failures are gathered into one box rather than one per document, and a failed document does not
// stop the ones after it. Only successful reopenings are counted: three chosen with one failure
// answers 2.
int AutosaveRecoveryDialog::carryOut(DocumentController& controller, const Choice& choice) {
  for (const auto& document : choice.discard) controller.discardAutosavedDocument(document);
  int opened = 0;
  QStringList failed;
  for (const auto& document : choice.reopen) {
    std::string error;
    if (controller.reopenAutosavedDocument(document, true, &error))
      ++opened;
    else
      failed << QStringLiteral("%1: %2").arg(QString::fromStdString(document.displayName), QString::fromStdString(error));
  }
  if (!failed.isEmpty()) {
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Recover Documents"),
                                QStringLiteral("Some documents could not be reopened. Their copies are kept and offered "
                                               "again at the next launch."),
                                QMessageBox::Ok);
    box->setDetailedText(failed.join(QLatin1Char('\n')));
    box->setObjectName(QStringLiteral("recoveryErrorDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so launching continues behind the message; the box deletes itself
    // when closed.
    box->open();
  }
  return opened;
}

}  // namespace vl
