#pragma once
// The host link on two real Qt socket controls, for the tests of the link on loopback and of
// the host simulator.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "fakes/fake_platform.h"
#include "link/reception_step.h"
#include "link/tcp_link.h"
#include "platform/qt/qt_socket_control.h"

namespace orvo::link {

using Calls = std::vector<std::string>;

inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

inline QByteArray bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The link on two real socket controls; the other services are the fakes. The listen
// check is called directly instead of waiting for TIM_IP.
class QtLinkTest : public testing::Test {
  protected:
    QtLinkTest() {
        fake.window.onDoEvents = [] { QCoreApplication::processEvents(); };
        form.INP_IP_PORT.setText(std::to_string(port));
        link.setPortAndAddress();
        link.setStartStatus();
        link.listenCheck();
        link.onTakeOver.connect([this] { step.takeRest(); });  // as the plug-in wires them
    }

    std::string status() const { return form.AFF_TCP_STATUS.caption(); }

    // Waits, on the event loop, until the condition holds; the reception step also runs
    // as the 10 ms timer would run it.
    template <typename Condition>
    bool waitFor(Condition condition) {
        return QTest::qWaitFor([&] {
            step.run();
            return condition();
        });
    }

    // A host that connects on loopback and waits until the link shows it.
    std::unique_ptr<QTcpSocket> connectHost() {
        auto host = std::make_unique<QTcpSocket>();
        host->connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(waitFor([&] {
            return host->state() == QAbstractSocket::ConnectedState && status() == "CONNECT";
        }));
        return host;
    }

    quint16 port = freePort();
    fakes::FakePlatform fake;
    platform::qt::QtSocketControl TCPIP;
    platform::qt::QtSocketControl TCPIPLISTEN;
    platform::Platform platform{TCPIP,      TCPIPLISTEN, fake.excel, fake.ddeSource,
                                fake.shell, fake.window, fake.files, fake.process};
    F_MAIN form;
    Calls pokes;
    bool backlogged = false;
    TcpLink link{form, platform};
    ReceptionStep step{
        form,
        platform,
        {[this](const std::string& row, const std::string&, std::string_view record,
                const std::string&) { pokes.push_back(row + ":" + std::string(record)); },
         [](const std::string&) {},
         [this] {
             form.INP_CUR_ROW.setText(std::to_string(std::stoi(form.INP_CUR_ROW.text()) + 1));
         },
         [this] { return backlogged; }}};
};

}  // namespace orvo::link
