#include "platform/vnevents.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <vector>

using namespace vn::platform;

namespace {

struct Received {
    QEvent::Type type;
    qintptr wParam;
    qintptr lParam;
};

// A window of the program in miniature: records the private messages it gets
// and accepts those it is told to.
class Receiver : public QObject
{
public:
    std::vector<Received> received;
    bool acceptMessages = true;

protected:
    void customEvent(QEvent *event) override
    {
        if (auto *message = dynamic_cast<MessageEvent *>(event)) {
            received.push_back({message->type(), message->wParam(), message->lParam()});
            if (acceptMessages)
                message->accept();
        }
    }
};

class MessageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_platform";
            static char *argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }
};

} // namespace

TEST_F(MessageTest, MessagesKeepTheirNumbers)
{
    EXPECT_EQ(int(WM_DBCHANGE), int(QEvent::User) + 0x8001);
    EXPECT_EQ(int(WM_RELOAD), int(QEvent::User) + 0x8002);
    EXPECT_EQ(int(WM_CODEASSIST), int(QEvent::User) + 0x8003);
    EXPECT_LE(int(WM_CODEASSIST), int(QEvent::MaxUser));
}

TEST_F(MessageTest, SentSynchronouslyWithTheirParameters)
{
    struct Case {
        QEvent::Type type;
        qintptr wParam;
        qintptr lParam;
    };
    const Case cases[] = {
        {WM_DBCHANGE, 0, 0},
        {WM_RELOAD, 0, 0},
        {WM_CODEASSIST, 120, 48},
        {WM_CODEASSIST, -3, 100000},
    };
    Receiver receiver;
    for (const Case &c : cases) {
        size_t before = receiver.received.size();
        EXPECT_TRUE(sendMessage(&receiver, c.type, c.wParam, c.lParam));
        // Delivered before sendMessage returned, without an event loop.
        ASSERT_EQ(receiver.received.size(), before + 1);
        EXPECT_EQ(receiver.received.back().type, c.type);
        EXPECT_EQ(receiver.received.back().wParam, c.wParam);
        EXPECT_EQ(receiver.received.back().lParam, c.lParam);
    }
}

TEST_F(MessageTest, UnansweredMessageIsNotAccepted)
{
    Receiver ignoring;
    ignoring.acceptMessages = false;
    EXPECT_FALSE(sendMessage(&ignoring, WM_RELOAD));
    EXPECT_EQ(ignoring.received.size(), 1u);

    QObject plain;
    EXPECT_FALSE(sendMessage(&plain, WM_DBCHANGE));
    EXPECT_FALSE(sendMessage(nullptr, WM_DBCHANGE));
}

TEST_F(MessageTest, NumbersAreReservedWithQt)
{
    registerMessageTypes();
    for (QEvent::Type type : {WM_DBCHANGE, WM_RELOAD, WM_CODEASSIST})
        EXPECT_NE(QEvent::registerEventType(type), int(type));
}
