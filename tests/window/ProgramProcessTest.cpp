// The program as a process: a main window that cannot be built, and no
// display to open a window on.

#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

constexpr int ProcessWaitMilliseconds = 60'000; // a bound for a hung process, not a speed check

QStringList Lines(const QByteArray& output)
{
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
        QVERIFY2(process.waitForFinished(ProcessWaitMilliseconds), qPrintable(process.errorString()));

        const QByteArray errors = process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 1, errors.constData());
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

    // Without a display the program says so in one line and exits with code
    // 1, rather than aborting.
    void noDisplay_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::newRow("xcb") << QStringLiteral("xcb");
        QTest::newRow("default platform") << QString();
    }

    void noDisplay()
    {
        QFETCH(QString, platform);

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(CA3_PROGRAM), {});
        QVERIFY2(process.waitForFinished(ProcessWaitMilliseconds), qPrintable(process.errorString()));

        const QByteArray errors = process.readAllStandardError();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        QVERIFY2(errors.endsWith('\n') && errors.count('\n') == 1, errors.constData());
        QVERIFY2(errors.startsWith("ca3: "), errors.constData());
    }
};

QTEST_GUILESS_MAIN(ProgramProcessTest)

#include "ProgramProcessTest.moc"
