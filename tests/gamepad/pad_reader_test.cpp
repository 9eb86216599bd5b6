// The pad reader with SDL's virtual joystick standing in for a pad: connecting, the deadman, the
// stick, turbo, silence and unplugging, as reports.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "gamepad/pad_reader.hpp"
#include "virtual_pad.hpp"

using namespace gamepad;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace {

// Every report the reader gives, with the time it came.
class report_log {
  public:
    pad_reader::listener listener() {
        return [this](const pad_report& r) {
            const std::lock_guard lock(m_mutex);
            m_reports.push_back({clock_type::now(), r});
            m_changed.notify_all();
        };
    }

    // Waits until the latest report satisfies `ok`; returns whether it did in time.
    bool wait_for(const std::function<bool(const pad_report&)>& ok,
                  std::chrono::milliseconds timeout = 3000ms) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(
            lock, timeout, [&] { return !m_reports.empty() && ok(m_reports.back().report); });
    }

    struct entry {
        clock_type::time_point at;
        pad_report report;
    };
    std::vector<entry> since(clock_type::time_point t) {
        const std::lock_guard lock(m_mutex);
        std::vector<entry> out;
        for (const entry& e : m_reports) {
            if (e.at >= t) out.push_back(e);
        }
        return out;
    }
    clock_type::time_point last_time() {
        const std::lock_guard lock(m_mutex);
        return m_reports.back().at;
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<entry> m_reports;
};

bool status_is(const pad_report& r, pad_status s) {
    return r.command.status == s;
}

}  // namespace

TEST(PadReader, ConnectsDrivesAndStopsOnRelease) {
    test_pad::virtual_pad pad("Stand-in Pad");
    report_log log;
    pad_reader reader(settings{}, log.listener());
    ASSERT_EQ(reader.error(), "");
    // A pad present at the start is there as soon as the reader is.
    ASSERT_TRUE(reader.report().connected);
    EXPECT_EQ(reader.report().name, "Stand-in Pad");
    EXPECT_EQ(reader.report().command.status, pad_status::released);

    // The stick alone does nothing.
    pad.stick(0, -1);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(reader.report().command.status, pad_status::released);
    EXPECT_EQ(reader.report().command.knob, (stick{}));

    pad.hold(button::left_shoulder);
    ASSERT_TRUE(log.wait_for(
        [](const pad_report& r) { return r.command.driving() && r.command.knob.y < -0.99; }));
    // Within the dead zone: driving, but the knob stays centred.
    pad.stick(0.1, 0.05);
    ASSERT_TRUE(log.wait_for(
        [](const pad_report& r) { return r.command.driving() && r.command.knob == stick{}; }));
    pad.stick(-0.6, 0.4);
    ASSERT_TRUE(log.wait_for([](const pad_report& r) { return r.command.knob.x < -0.5; }));

    pad.release(button::left_shoulder);
    ASSERT_TRUE(log.wait_for([](const pad_report& r) {
        return status_is(r, pad_status::released) && r.command.knob == stick{};
    }));
}

TEST(PadReader, ConfiguredDeadmanAndTurbo) {
    test_pad::virtual_pad pad;
    report_log log;
    settings s;
    s.deadman = button::right_shoulder;
    s.turbo = button::a;
    pad_reader reader(s, log.listener());
    ASSERT_TRUE(log.wait_for([](const pad_report& r) { return r.connected; }));
    pad.stick(0, -1);
    pad.hold(button::left_shoulder);
    pad.hold(button::a);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(reader.report().command.status, pad_status::released);
    pad.hold(button::right_shoulder);
    ASSERT_TRUE(log.wait_for([](const pad_report& r) { return r.command.driving(); }));
    EXPECT_TRUE(reader.report().command.turbo);
    pad.release(button::a);
    ASSERT_TRUE(
        log.wait_for([](const pad_report& r) { return r.command.driving() && !r.command.turbo; }));
}

TEST(PadReader, SilenceStopsUntilThePadReportsAgain) {
    test_pad::virtual_pad pad;
    report_log log;
    pad_reader reader(settings{}, log.listener());
    ASSERT_TRUE(log.wait_for([](const pad_report& r) { return r.connected; }));

    // A pad that keeps reporting keeps driving.
    pad.hold(button::left_shoulder);
    const auto start = clock_type::now();
    auto still = start;
    for (int i = 0; i < 25; ++i) {
        std::this_thread::sleep_for(40ms);
        still = clock_type::now();  // the reader sees the change no earlier
        pad.stick(0, i % 2 == 0 ? -0.8 : -0.81);
    }
    for (const auto& e : log.since(start + 100ms)) {
        EXPECT_TRUE(e.report.command.driving());
    }

    // Then it holds still: silent, but not before the silence time.
    ASSERT_TRUE(log.wait_for([](const pad_report& r) { return status_is(r, pad_status::silent); }));
    EXPECT_GE(log.last_time() - still, 500ms);
    EXPECT_EQ(reader.report().command.knob, (stick{}));

    // Any input drives again.
    pad.stick(0, -0.7);
    ASSERT_TRUE(log.wait_for([](const pad_report& r) { return r.command.driving(); }));
}

TEST(PadReader, UnplugStopsAndAnotherPadTakesOver) {
    test_pad::virtual_pad first("First Pad");
    report_log log;
    pad_reader reader(settings{}, log.listener());
    ASSERT_TRUE(log.wait_for([](const pad_report& r) { return r.name == "First Pad"; }));

    // Plugged in while the reader runs.
    auto second = std::make_unique<test_pad::virtual_pad>("Second Pad");
    first.hold(button::left_shoulder);
    first.stick(0, -1);
    ASSERT_TRUE(log.wait_for([](const pad_report& r) { return r.command.driving(); }));

    first.unplug();
    ASSERT_TRUE(log.wait_for([](const pad_report& r) { return r.name == "Second Pad"; }));
    // The first report without the first pad does not drive.
    const auto entries = log.since(clock_type::time_point{});
    bool seen_first = false;
    for (const auto& e : entries) {
        if (e.report.name == "First Pad") {
            seen_first = true;
        } else if (seen_first) {
            EXPECT_FALSE(e.report.command.driving());
            break;
        }
    }
    EXPECT_EQ(reader.report().command.status, pad_status::released);

    second.reset();
    ASSERT_TRUE(log.wait_for([](const pad_report& r) {
        return !r.connected && status_is(r, pad_status::no_pad) && r.name.empty();
    }));
}

TEST(PadReader, NoPadNoReportButTheEmptyOne) {
    report_log log;
    pad_reader reader(settings{}, log.listener());
    EXPECT_EQ(reader.error(), "");
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(reader.report().connected);
    EXPECT_TRUE(log.since(clock_type::time_point{}).empty());
}
