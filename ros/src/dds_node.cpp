#include "dds_node.hpp"

#include <memory>
#include <stdexcept>
#include <string>

#include "geometry_msgs.h"
#include "names.hpp"

namespace zq4ros {
namespace {

dds_entity_t check(dds_entity_t e, const std::string& what) {
    if (e < 0) throw std::runtime_error(what + ": " + dds_strretcode(e));
    return e;
}

struct qos_deleter {
    void operator()(dds_qos_t* q) const { dds_delete_qos(q); }
};

// ROS 2's default profile: reliable, volatile, keep last `depth`. Written as plain XCDR1;
// read in either encoding.
std::unique_ptr<dds_qos_t, qos_deleter> ros_qos(std::int32_t depth, bool reader) {
    std::unique_ptr<dds_qos_t, qos_deleter> q(dds_create_qos());
    dds_qset_reliability(q.get(), DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
    dds_qset_durability(q.get(), DDS_DURABILITY_VOLATILE);
    dds_qset_history(q.get(), DDS_HISTORY_KEEP_LAST, depth);
    if (reader) {
        const dds_data_representation_id_t both[] = {DDS_DATA_REPRESENTATION_XCDR1,
                                                     DDS_DATA_REPRESENTATION_XCDR2};
        dds_qset_data_representation(q.get(), 2, both);
    } else {
        const dds_data_representation_id_t plain[] = {DDS_DATA_REPRESENTATION_XCDR1};
        dds_qset_data_representation(q.get(), 1, plain);
    }
    return q;
}

constexpr std::int32_t default_depth = 10;
constexpr std::int32_t tf_depth = 100;

}  // namespace

dds_node::dds_node(const options& o) : stamped_(o.cmd_vel_stamped) {
    participant_ = check(dds_create_participant(o.domain_id, nullptr, nullptr),
                         "cannot join DDS domain " + std::to_string(o.domain_id));
    try {
        auto topic = [&](const dds_topic_descriptor_t* type, const std::string& name,
                         std::int32_t depth) {
            const auto q = ros_qos(depth, false);
            return check(dds_create_topic(participant_, type, name.c_str(), q.get(), nullptr),
                         "cannot create topic " + name);
        };
        auto writer = [&](dds_entity_t t, std::int32_t depth) {
            const auto q = ros_qos(depth, false);
            return check(dds_create_writer(participant_, t, q.get(), nullptr),
                         "cannot create a writer");
        };

        const std::string cmd_name = topic_of(o, "cmd_vel");
        const dds_entity_t cmd_topic = topic(stamped_ ? &geometry_msgs_msg_dds__TwistStamped__desc
                                                      : &geometry_msgs_msg_dds__Twist__desc,
                                             cmd_name, default_depth);
        {
            const auto q = ros_qos(default_depth, true);
            command_reader_ = check(dds_create_reader(participant_, cmd_topic, q.get(), nullptr),
                                    "cannot create the cmd_vel reader");
        }
        odometry_writer_ =
            writer(topic(&nav_msgs_msg_dds__Odometry__desc, topic_of(o, "odom"), default_depth),
                   default_depth);
        if (o.tf) {
            tf_writer_ = writer(
                topic(&tf2_msgs_msg_dds__TFMessage__desc, topic_of(o, "/tf"), tf_depth), tf_depth);
        }
        diagnostics_writer_ = writer(topic(&diagnostic_msgs_msg_dds__DiagnosticArray__desc,
                                           topic_of(o, "/diagnostics"), default_depth),
                                     default_depth);

        waitset_ = check(dds_create_waitset(participant_), "cannot create a wait set");
        const dds_entity_t arrived = check(dds_create_readcondition(command_reader_, DDS_ANY_STATE),
                                           "cannot create a condition");
        check(dds_waitset_attach(waitset_, arrived, 0), "cannot attach the condition");
    } catch (...) {
        dds_delete(participant_);
        throw;
    }
}

dds_node::~dds_node() {
    dds_delete(participant_);
}

void dds_node::wait_for_commands(std::chrono::nanoseconds timeout, std::vector<twist_sample>& out) {
    if (timeout.count() > 0) dds_waitset_wait(waitset_, nullptr, 0, timeout.count());
    take_commands(out);
}

void dds_node::take_commands(std::vector<twist_sample>& out) {
    constexpr std::size_t batch = 16;
    for (;;) {
        void* samples[batch] = {};
        dds_sample_info_t infos[batch];
        const dds_return_t n = dds_take(command_reader_, samples, infos, batch, batch);
        if (n <= 0) return;
        for (dds_return_t i = 0; i < n; ++i) {
            if (!infos[i].valid_data) continue;
            const geometry_msgs_msg_dds__Twist_& t =
                stamped_
                    ? static_cast<const geometry_msgs_msg_dds__TwistStamped_*>(samples[i])->twist_
                    : *static_cast<const geometry_msgs_msg_dds__Twist_*>(samples[i]);
            out.push_back({t.linear_.x_, t.angular_.z_});
        }
        dds_return_loan(command_reader_, samples, n);
        if (static_cast<std::size_t>(n) < batch) return;
    }
}

void dds_node::publish(const nav_msgs_msg_dds__Odometry_& m) {
    dds_write(odometry_writer_, &m);
}

void dds_node::publish(const tf2_msgs_msg_dds__TFMessage_& m) {
    if (tf_writer_ != 0) dds_write(tf_writer_, &m);
}

void dds_node::publish(const diagnostic_msgs_msg_dds__DiagnosticArray_& m) {
    dds_write(diagnostics_writer_, &m);
}

}  // namespace zq4ros
