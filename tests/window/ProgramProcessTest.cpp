// The program as a process: a main window that cannot be built, and no
// window system to open a window on.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Runs programs as child processes and judges them from outside, by exit status, exit code and the
// text on their two output streams. Both tests are table-driven: a _data method fills the rows,
// and the test body turns one row into environment variables, starts the program without
// arguments, waits for it to finish and then reads its output. One test compares a report about
// the error box on standard output, the other looks for error lines on standard error. The test
// process opens no window itself, so a main without a GUI is enough.
constexpr int ProcessWaitMilliseconds = 60'000; // a bound for a hung process, not a speed check

QStringList Lines(const QByteArray& output)
{
    // Output ending in a newline splits into one empty string too many: "a\nb\n" gives "a", "b"
    // and "". Just that last one is dropped, so blank lines elsewhere still count in a comparison,
    // and empty output gives an empty list.
    QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class ProgramProcessTest : public QObject {
    Q_OBJECT

private slots:
    // The entry point reports an error raised while the main window is built
    // in the error box, with no main window shown, and exits with code 1.
    void mainWindowCannotBeBuilt_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("shownText");
        // The tags must come back as typed: together with the "plain text: yes" line expected
        // below, this shows that the message is not rendered as markup.
        QTest::newRow("Exception") << QStringLiteral("exception")
                                   << QStringLiteral("cannot build the window: <b>no presets</b>");
        QTest::newRow("anything else") << QStringLiteral("other") << QString();
    }

    void mainWindowCannotBeBuilt()
    {
        QFETCH(QString, failure);
        QFETCH(QString, shownText);
        const QString program = QStringLiteral(CA3_FAILING_PROGRAM);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("CA3_FAILURE"), failure);
        process.setProcessEnvironment(environment);
        process.start(program, {});
        // This also fails when the program could not be started at all; errorString() then tells
        // that apart from a timeout.
        QVERIFY2(process.waitForFinished(ProcessWaitMilliseconds), qPrintable(process.errorString()));

        const QByteArray errors = process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 1, errors.constData());
        // The whole output is compared, so an extra line or another order fails too. In the
        // "anything else" row shownText is empty and the fourth line is just "text: ".
        const QStringList expected = {
            QStringLiteral("shown: QMessageBox"),
            QStringLiteral("box: QMessageBox"),
            QStringLiteral("title: ") + QFileInfo(program).fileName(),
            QStringLiteral("text: ") + shownText,
            QStringLiteral("plain text: yes"),
            QStringLiteral("icon: critical"),
            QStringLiteral("buttons: 1"),
            QStringLiteral("parent: none"),
            QStringLiteral("clicking OK"),
        };
        QCOMPARE(Lines(process.readAllStandardOutput()), expected);
    }

    // When no window system can be opened the program exits with code 1,
    // without aborting: first one line of its own saying what failed, then
    // the toolkit's own lines naming the cause.
    void windowSystemCannotBeOpened_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("cause");
        const QString empty = EmptyFolder.path();
        // This path is never created, so a socket looked up there cannot exist.
        const QString nowhere = EmptyFolder.filePath(QStringLiteral("nowhere"));
        QTest::newRow("no such platform plugin")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=bogus")}
            << QStringLiteral("Could not find the Qt platform plugin \"bogus\"");
        QTest::newRow("platform plugin folder without it")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=bogus"),
                           QStringLiteral("QT_QPA_PLATFORM_PLUGIN_PATH=") + empty}
            << QStringLiteral("Could not find the Qt platform plugin \"bogus\" in \"%1\"").arg(empty);
        QTest::newRow("Wayland, no compositor") << QStringList{QStringLiteral("QT_QPA_PLATFORM=wayland"),
                                                               QStringLiteral("WAYLAND_DISPLAY=") + nowhere}
                                                << QStringLiteral("Failed to create wl_display");
        // No platform is named, only the session type. WAYLAND_DISPLAY is unset, so the client
        // library looks for its default socket in XDG_RUNTIME_DIR, which the test body points at
        // the empty folder.
        QTest::newRow("Wayland session, no compositor")
            << QStringList{QStringLiteral("XDG_SESSION_TYPE=wayland")}
            << QStringLiteral("Failed to create wl_display");
        QTest::newRow("xcb, no DISPLAY") << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb")}
                                         << QStringLiteral("could not connect to display");
        QTest::newRow("X server not there")
            << QStringList{QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=:65000")}
            << QStringLiteral("could not connect to display :65000");
        QTest::newRow("default platform, no display")
            << QStringList{} << QStringLiteral("could not connect to display");
    }

    void windowSystemCannotBeOpened()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, cause);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The variables are cleared before the row's settings go in. Otherwise the display of the
        // session running the tests could leak in, and the program would open its window instead
        // of failing.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                                 "QT_QPA_PLATFORM_PLUGIN_PATH", "XDG_SESSION_TYPE"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), EmptyFolder.path());
        // The split is at the first '=' alone, so a value may hold more of them: "DISPLAY=:65000"
        // sets DISPLAY to ":65000".
        for (const QString& setting : settings)
            environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CA3_PROGRAM), {});
        QVERIFY2(process.waitForFinished(ProcessWaitMilliseconds), qPrintable(process.errorString()));

        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, errors.constData()); // no abort, no core
        QVERIFY2(process.exitCode() == 1, errors.constData());
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        const QStringList lines = Lines(errors);
        const QString ours =
            QStringLiteral("ca3: cannot open the window: the toolkit could not start a window system");
        // The program's own line must match in full and occur once, while the cause may be any
        // part of a line, since the toolkit puts its own words around it.
        QVERIFY2(lines.count(ours) == 1, errors.constData());
        const auto causeAt = std::find_if(lines.begin(), lines.end(),
                                          [&cause](const QString& line) { return line.contains(cause); });
        QVERIFY2(causeAt != lines.end(), errors.constData());
        // Both positions are first occurrences, so no line naming the cause may come before the
        // program's own. The check against end() above makes the difference a real index.
        QVERIFY2(lines.indexOf(ours) < causeAt - lines.begin(), errors.constData());
    }

private:
    // Shared by all rows and deleted with the test object. Nothing may be written into it, because
    // rows rely on finding no plugin and no socket there.
    QTemporaryDir EmptyFolder;
};

QTEST_GUILESS_MAIN(ProgramProcessTest)

#include "ProgramProcessTest.moc"
