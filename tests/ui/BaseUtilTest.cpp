// The removal hub's instance and signals, and the web-address check used for every link that
// may come from the service.
#include "DialogEnv.h"
#include "ui/base/DesktopOpen.h"
#include "ui/base/LinkUtil.h"
#include "ui/base/SignalMgr.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(SignalMgr, OneInstanceWhileItLives)
{
    // No hub exists before one is made, so instance is null.
    EXPECT_EQ(SignalMgr::instance(), nullptr);
    {
        QObject window;
        // The window owns the hub and deletes it at the end of this block.
        auto *hub = new SignalMgr(&window);
        EXPECT_EQ(SignalMgr::instance(), hub);
        QSignalSpy games(hub, &SignalMgr::gameRemoved);
        QSignalSpy emulators(hub, &SignalMgr::emulatorRemoved);
        std::vector<uint64_t> seen;
        QObject::connect(SignalMgr::instance(), &SignalMgr::gameRemoved, [&](uint64_t id) { seen.push_back(id); });
        // The largest 64-bit value shows that the id keeps all its bits through the signal.
        emit hub->gameRemoved(18446744073709551615ull);
        emit hub->emulatorRemoved(7);
        EXPECT_EQ(seen, std::vector<uint64_t>{18446744073709551615ull}) << "the full 64-bit id";
        EXPECT_EQ(games.count(), 1);
        ASSERT_EQ(emulators.count(), 1);
        // The spy keeps arguments as QVariant; value<uint64_t> reads the 7 back.
        EXPECT_EQ(emulators.first().first().value<uint64_t>(), 7u);
    }
    EXPECT_EQ(SignalMgr::instance(), nullptr) << "gone with its parent";
}

TEST(LinkUtil, OnlyWebAddressesReachTheBrowser)
{
    // UrlCatcher records each address the desktop is asked to open, which opened lists.
    tenrik::test::UrlCatcher catcher;
    struct Case
    {
        const char *url;
        bool web;
    };
    const Case cases[] = {
        {"http://www.tenrik.net/m/dutynew.html", true},
        {"https://127.0.0.1:8080/a?b=c#d", true},
        {"HTTP://Example.com", true},
        {"http://", false},
        {"http:relative/path", false},
        {"www.tenrik.net", false},
        {"/m/dutynew.html", false},
        {"file:///home/user/.bashrc", false},
        {"javascript:alert(document.cookie)", false},
        {"mailto:support@tenrik.net", false},
        {"ftp://files.tenrik.net/x", false},
        {"tenrik://run?cmd=rm", false},
        {"", false},
    };
    for (const Case &c : cases) {
        const QUrl url(c.url);
        // isWebUrl requires http or https with a host: a bare scheme, a relative path or an
        // address without scheme does not count.
        EXPECT_EQ(LinkUtil::isWebUrl(url), c.web) << c.url;
        catcher.opened.clear();
        // webPage returns true and opens the address exactly once for a web address, and opens
        // nothing otherwise.
        EXPECT_EQ(DesktopOpen::webPage(url, nullptr), c.web) << c.url;
        EXPECT_EQ(catcher.opened.size(), c.web ? 1 : 0) << c.url;
    }
    // siteUrl puts the site's https base before a path.
    EXPECT_EQ(LinkUtil::siteUrl("/m/dutynew.html"), "https://www.tenrik.net/m/dutynew.html");
}
