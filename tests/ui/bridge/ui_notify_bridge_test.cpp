/*
 * Checks ui_notify_bridge_t, which turns calls of its callback from any thread into notified
 * signals delivered once the GUI event loop runs. The first test shows that a burst of repeated
 * values collapses into one emission per value and that out-of-range values are dropped. The
 * second shows that a callback kept after its bridge is deleted delivers nothing, even when a
 * value was already posted.
 */
#include <QSignalSpy>

#include <thread>

#include "support/ui_test_support.h"
#include "ui/bridge/ui_notify_bridge.h"

namespace {

TEST(ui_notify_bridge, a_burst_from_another_thread_is_one_emission_per_value)
{
    ui_notify_bridge_t bridge;
    QSignalSpy notified(&bridge, &ui_notify_bridge_t::notified);
    const std::function<void(int)> callback = bridge.callback();
    std::thread worker([callback] {
        for (int i = 0; i < 100; ++i) {
            callback(0);
        }
        callback(1);
        callback(-1);  // out of range: dropped
        callback(40);
    });
    worker.join();
    EXPECT_EQ(notified.count(), 0);  // nothing before the GUI thread runs
    ui_pump(50);
    // One hundred 0s, then a 1, a -1 and a 40, give exactly two emissions, 0 then 1, so 40 is
    // dropped just like -1.
    ASSERT_EQ(notified.count(), 2);
    EXPECT_EQ(notified.at(0).at(0).toInt(), 0);
    EXPECT_EQ(notified.at(1).at(0).toInt(), 1);

    // Once delivered, a value can be emitted again: the earlier burst of 0s does not block a later
    // 0.
    callback(0);
    ui_pump(50);
    EXPECT_EQ(notified.count(), 3);
}

TEST(ui_notify_bridge, a_callback_outliving_its_bridge_does_nothing)
{
    std::function<void(int)> callback;
    int delivered = 0;
    {
        auto* pbridge = new ui_notify_bridge_t();
        QObject::connect(pbridge, &ui_notify_bridge_t::notified, [&delivered](int) { ++delivered; });
        callback = pbridge->callback();
        callback(0);  // posted, then the bridge goes before it is delivered
        delete pbridge;
    }
    // The worker calls the stale callback 1000 more times; neither these calls nor the one posted
    // before the delete may reach the connected lambda.
    std::thread worker([callback] {
        for (int i = 0; i < 1000; ++i) {
            callback(i % 2);
        }
    });
    worker.join();
    ui_pump(50);
    EXPECT_EQ(delivered, 0);
}

}  // namespace
