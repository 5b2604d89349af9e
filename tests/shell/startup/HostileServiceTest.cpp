// The built program against a service gone wrong: replies nested 200,000 levels deep, lists of
// thousands, ten megabytes in one string, one number, blanks, literals or tiny values. Each
// start ends as a start against a sound service ends, or with the overlay's usual failure; the
// window keeps answering; and the program's peak memory stays within 50 MiB of a start against
// the sound service. The longest time the window took to answer during each start is printed
// beside the sound service's.
#include "ProgramRun.h"

#include "support/ServiceFixtures.h"
#include "support/TestService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using nlohmann::json;
using tenrik::test::Fault;
using tenrik::test::TestService;
namespace endpoint = tenrik::test::endpoint;
namespace fixtures = tenrik::test::fixtures;

namespace {

constexpr long kMiB = 1024;

std::string nested(size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// "[item,item,...]" of about `bytes` bytes.
std::string filled(const std::string &item, size_t bytes)
{
    std::string text = "[" + item;
    text.reserve(bytes + item.size() + 2);
    while (text.size() < bytes)
        text += "," + item;
    return text + "]";
}

// The list with a bad character before its end.
std::string badEnd(std::string list)
{
    list.insert(list.size() - 1, ",x");
    return list;
}

// One run of the program against the service, talking to it through the test control seam.
class Run
{
public:
    Run(const ProgramHome &home, const TestService &service) : m_program(environment(home, service))
    {
        m_dumps = QString::fromStdString(home.dir().file("dump-"));
    }

    QString ask(const std::string &command, const QString &prefix, int timeoutMs = 10000)
    {
        return m_program.ask(command, prefix, timeoutMs);
    }
    // The visible widgets, one JSON object a line.
    std::vector<QJsonObject> shown()
    {
        const QString path = m_dumps + QString::number(++m_dumpCount) + ".txt";
        m_program.send("dump " + path.toStdString());
        std::vector<QJsonObject> widgets;
        if (!waitFor([&] { return QFile::exists(path); }, 20000))
            return widgets;
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                widgets.push_back(QJsonDocument::fromJson(line).object());
        return widgets;
    }
    // The text of the overlay's failure, or "shown" once the pages are up; empty while loading.
    QString outcome()
    {
        for (const QJsonObject &w : shown())
            if (w["name"] == "lblTimerout")
                return w["text"].toString();
        return ask("report", "state ").contains("overlay=0") ? QStringLiteral("shown") : QString();
    }
    int items(const char *list)
    {
        int n = 0;
        for (const QJsonObject &w : shown())
            n += w["class"] == "item" && w["name"] == QLatin1String(list) ? 1 : 0;
        return n;
    }
    // The process's peak resident memory in KiB, as the kernel counts it.
    long peakKiB()
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(m_program.process().processId()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLong();
        return -1;
    }
    bool running() { return m_program.process().state() == QProcess::Running; }

private:
    static QProcessEnvironment environment(const ProgramHome &home, const TestService &service)
    {
        QProcessEnvironment env = home.environment();
        for (const char *name : {"TENRIK_UPDATE_URL", "TENRIK_CLIENT_URL", "TENRIK_PC_URL", "TENRIK_IMG_URL"})
            env.insert(name, QString::fromStdString(service.url()));
        return env;
    }

    ControlledProgram m_program;
    QString m_dumps;
    int m_dumpCount = 0;
};

struct Start
{
    QString outcome;
    long peakKiB = 0;
    int newGames = 0;
    qint64 longestAnswerMs = 0;
    std::string log;
};

Start startAgainst(TestService &service)
{
    // No update dialog in between: the service names this very version.
    Fault same;
    same.patch = {{"version", "1.0.6"}};
    service.setFault(endpoint::version, same);
    ProgramHome home;
    Run run(home, service);
    Start result;
    // Until the window first answers (it is not made yet).
    waitFor([&] { return !run.ask("report", "state ", 300).isEmpty() || !run.running(); }, 60000);
    // Then asked every 10 ms: the longest wait for an answer is the longest time the window did
    // not answer (the test's own dump of the widgets, taken every half second, is left out).
    auto ping = [&] {
        QElapsedTimer answer;
        answer.start();
        const bool answered = !run.ask("report", "state ", 10000).isEmpty();
        result.longestAnswerMs = std::max(result.longestAnswerMs, answered ? answer.elapsed() : qint64(10000));
        QThread::msleep(10);
    };
    QElapsedTimer total;
    total.start();
    QElapsedTimer sinceCheck;
    sinceCheck.start();
    while (total.elapsed() < 120000 && run.running()) {
        ping();
        if (sinceCheck.elapsed() >= 500) {
            if (!(result.outcome = run.outcome()).isEmpty())
                break;
            sinceCheck.restart();
        }
    }
    // What a late reply or picture, or the filling of the lists, still costs counts too.
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 1500 && run.running())
        ping();
    result.peakKiB = run.peakKiB();
    // The window answers after all of it.
    EXPECT_FALSE(run.ask("report", "state ", 5000).isEmpty()) << "the window does not answer";
    if (result.outcome == "shown")
        result.newGames = run.items("lstNew");
    result.log = home.log();
    return result;
}

} // namespace

TEST(HostileService, TheProgramAnswersWithBoundedMemoryAndShowsTheUsualFailure)
{
    TestService sound;
    const Start normal = startAgainst(sound);
    ASSERT_EQ(normal.outcome, "shown") << normal.log;
    ASSERT_GT(normal.peakKiB, 0);

    json manyGames = json::array();
    const size_t gameBytes = fixtures::game(1000000).dump().size() + 1;
    for (size_t i = 0; i * gameBytes < 10'000'000; ++i)
        manyGames.push_back(fixtures::game(1000000 + static_cast<int>(i)));
    json manyModules = json::array();
    for (int i = 0; i < 20000; ++i)
        manyModules.push_back(fixtures::moduleItem(100 + i, "module" + std::to_string(i)));
    json fiveThousandGames = json::array();
    for (int i = 0; i < 5000; ++i)
        fiveThousandGames.push_back(fixtures::game(2000000 + i));
    const std::string tenMiB(10 * 1024 * 1024, 'a');

    struct Case
    {
        const char *what;
        std::string endpoint;
        Fault fault;
        QString outcome; // the overlay's text, or "shown"
    };
    auto raw = [](std::string body) {
        Fault f;
        f.rawBody = std::move(body);
        return f;
    };
    auto patched = [](json patch) {
        Fault f;
        f.patch = std::move(patch);
        return f;
    };
    const QString unreadable = QStringLiteral("JSON解析错误");
    const std::vector<Case> cases = {
        {"carousel nested 200,000 deep", endpoint::adList, raw("{\"code\":1,\"data\":" + nested(200000) + "}"), unreadable},
        {"modules nested 200,000 deep", endpoint::modules, raw("{\"code\":1,\"data\":" + nested(200000) + "}"), unreadable},
        {"emulators nested 200,000 deep", endpoint::emulators,
         raw("{\"code\":1,\"data\":{\"125\":" + nested(200000) + "}}"), unreadable},
        {"featured lists of 10 MB", endpoint::featured, patched({{"game_list_new", manyGames}}), "shown"},
        {"module list of 20,000", endpoint::modules, patched({{"data", manyModules}}), "shown"},
        {"game list of 5,000", endpoint::gameList, patched({{"gamelist", fiveThousandGames}}), "shown"},
        {"carousel with a string of 10 MiB", endpoint::adList,
         raw("{\"code\":1,\"data\":[{\"img_url\":\"" + tenMiB + "\",\"turn_type\":1}]}"), unreadable},
        {"emulators of 10 MB of empty objects", endpoint::emulators,
         raw("{\"code\":1,\"data\":{\"125\":" + filled("{}", 10'000'000) + "}}"), unreadable},
        {"browse filters of 10 MB of numbers", endpoint::gameList,
         raw("{\"status\":1,\"gamelist\":" + filled("0", 10'000'000) + "}"), unreadable},
        // One token as long as a reply, which the parser would build whole.
        {"carousel of one number of 10 MB", endpoint::adList, raw("{\"code\":1,\"data\":" + std::string(10'000'000, '7') + "}"),
         unreadable},
        {"carousel of one number up to the longest reply read", endpoint::adList,
         raw("{\"code\":1,\"data\":" + std::string(16 * 1024 * 1024 - 19, '7') + "}"), unreadable},
        {"carousel of 10 MB of blanks then a bad character", endpoint::adList,
         raw("{\"code\":1,\"data\":" + std::string(10'000'000, ' ') + "x}"), unreadable},
        // Past the kept entries, values with no string or number between them, which the parser
        // would keep whole and quote in its message.
        {"carousel of 10 MB of nulls then a bad character", endpoint::adList,
         raw("{\"code\":1,\"data\":" + badEnd(filled("null", 10'000'000)) + "}"), unreadable},
        {"carousel of empty objects up to the longest reply read, then a bad character", endpoint::adList,
         raw("{\"code\":1,\"data\":" + badEnd(filled("{}", 16 * 1024 * 1024 - 30)) + "}"), unreadable},
        // Beyond what any reply is read to: the reading stops.
        {"carousel of 64 MB", endpoint::adList, raw("{\"code\":1,\"data\":" + filled("1", 64'000'000) + "}"), unreadable},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestService hostile;
        hostile.setFault(c.endpoint, c.fault);
        const Start start = startAgainst(hostile);
        EXPECT_EQ(start.outcome, c.outcome) << start.log.substr(start.log.size() > 4000 ? start.log.size() - 4000 : 0);
        if (c.outcome == "shown") {
            EXPECT_LE(start.newGames, 20);
        }
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer build keeps freed memory in quarantine; there the bound is not the point.
        EXPECT_LE(start.peakKiB, normal.peakKiB + 50 * kMiB)
            << "peak " << start.peakKiB / kMiB << " MiB against " << normal.peakKiB / kMiB << " MiB";
#endif
        std::printf("%s: peak %ld MiB (sound service %ld MiB), longest wait for the window %lld ms (sound service "
                    "%lld ms)\n",
                    c.what, start.peakKiB / kMiB, normal.peakKiB / kMiB, static_cast<long long>(start.longestAnswerMs),
                    static_cast<long long>(normal.longestAnswerMs));
    }
}
