/*
 * Tests the About box: its version text, its contact links and its update button. Links and
 * updates leave the box through the hooks OpenUrl and Update, so the tests can record a link or
 * run the updater against a local server. The updater's result comes back as a message, which
 * TPromptRecorder collects.
 */
#include "../UiTestKit.h"
#include "../../app/UpdateKit.h"

#include "app/ProgramUpdate.h"
#include "core/SettingsStore.h"
#include "ui/main/About.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace {

TEST(About, ShowsTheProgramVersionAndOpensMailLinksOfContactsOnly) {
  TfmAbout box;
  QList<QUrl> opened;
  box.OpenUrl = [&](const QUrl &U) { opened.append(U); };
  box.show();
  SaveGrab(box, "About");
  EXPECT_EQ(box.windowTitle(), "О программе");
  EXPECT_EQ(box.VerLabel->text(), QString("%1.%2.%3.%4")
                                      .arg(RIVELO_VERSION_MAJOR)
                                      .arg(RIVELO_VERSION_MINOR)
                                      .arg(RIVELO_VERSION_PATCH)
                                      .arg(RIVELO_VERSION_TWEAK));
  ASSERT_EQ(box.Contacts.size(), 4);
  for (QLabel *contact : box.Contacts)
    QTest::mouseClick(contact, Qt::LeftButton);
  // One of the four contacts is not a mail link, so four clicks open three addresses.
  ASSERT_EQ(opened.size(), 3);
  EXPECT_EQ(opened[0].toString(), "mailto:" + box.Contacts[0]->toolTip() + "?subject=Rivelo");
  // A label outside Contacts opens nothing, even when passed in directly.
  box.MailClick(box.VerLabel);
  EXPECT_EQ(opened.size(), 3);
}

TEST(About, TheUpdateButtonReportsAnUnreachableServerAndACurrentProgram) {
  TUpdateServerKit kit;
  ASSERT_TRUE(kit.Ok()) << kit.Error().toStdString();
  QTemporaryDir folder;
  QFile current(folder.filePath("Rivelo"));
  ASSERT_TRUE(current.open(QIODevice::WriteOnly));
  current.write("current");
  current.close();
  // The server offers the same content as the file on disk, so there is nothing to fetch.
  kit.Put("Rivelo", "current");
  kit.Publish({TUpdateServerKit::Line("Rivelo", "current", "20000101000000")}, {"Rivelo=7"});
  // Empties the request log, so that the list compared below holds just the requests of the check.
  kit.TakeRequests();

  TPromptRecorder prompt;
  TfmAbout box;
  box.Update = [&](const QString &DescPath, QStringList *Log) {
    TProgramUpdate u(kit.PublicKey(), kit.Authorities());
    // Points the updater at the temporary folder, away from the folder of the running program.
    u.ProgramDir = folder.path();
    return u.Run(DescPath, Log);
  };
  // Nothing is expected to listen on port 1, so the first check fails to connect.
  ProgramSettings->SetValue("UpdateServer", "127.0.0.1:1");
  QTest::mouseClick(box.btnCheckUpdates, Qt::LeftButton);
  ProgramSettings->SetValue("UpdateServer", kit.Server());
  QTest::mouseClick(box.btnCheckUpdates, Qt::LeftButton);
  // The settings are shared by the whole process, so the server is cleared for later tests.
  ProgramSettings->SetValue("UpdateServer", "");
  EXPECT_EQ(prompt.Messages,
            (QStringList{"Сбой проверки обновлений, попробуйте позже.", "Программа не нуждается в обновлении."}));
  // The list, its signature and the version are read, but the program file is not, as it is
  // already current.
  EXPECT_EQ(kit.TakeRequests(), (QStringList{"/Rivelo/update.list", "/Rivelo/update.list.sig", "/Rivelo/update.ver"}));

  // A positive result is the number of files replaced, which brings up the restart message.
  box.Update = [](const QString &, QStringList *) { return 2; };
  QTest::mouseClick(box.btnCheckUpdates, Qt::LeftButton);
  EXPECT_EQ(prompt.Messages.last(), "Обновлено файлов: 2\r\nТребуется перезапуск программы\r\n");
}

} // namespace
