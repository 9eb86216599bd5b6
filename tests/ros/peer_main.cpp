// A DDS participant in a process of its own, for the security tests: Cyclone DDS takes
// unsecured participants and participants of another keystore into a process's domain
// together with secured ones only by crashing.
//   zq4_ros_test_peer [ENCLAVE_DIRECTORY]
// Without a directory the participant is unsecured. For two seconds it publishes Twist
// commands on cmd_vel and reads odom; it prints "writer=ok matched=N odometry=M" (or
// "writer=refused" when its permissions allow no cmd_vel writer): the driver's readers its
// writer matched, and the odometry samples that arrived.

#include <dds/dds.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "geometry_msgs.h"
#include "nav_msgs.h"
#include "security_properties.hpp"

int main(int argc, char** argv) {
    const char* domain_text = std::getenv("ROS_DOMAIN_ID");
    const auto domain = static_cast<dds_domainid_t>(domain_text ? std::atoi(domain_text) : 0);
    dds_qos_t* participant_qos = dds_create_qos();
    if (argc > 1) zq4ros_test::add_security_properties(participant_qos, argv[1]);
    const dds_entity_t participant = dds_create_participant(domain, participant_qos, nullptr);
    dds_delete_qos(participant_qos);
    if (participant < 0) {
        std::printf("participant: %s\n", dds_strretcode(participant));
        return 1;
    }
    dds_qos_t* q = dds_create_qos();
    dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
    dds_qset_history(q, DDS_HISTORY_KEEP_LAST, 10);
    const dds_entity_t writer =
        dds_create_writer(participant,
                          dds_create_topic(participant, &geometry_msgs_msg_dds__Twist__desc,
                                           "rt/cmd_vel", q, nullptr),
                          q, nullptr);
    const bool writing = writer > 0;
    const dds_entity_t reader = dds_create_reader(
        participant,
        dds_create_topic(participant, &nav_msgs_msg_dds__Odometry__desc, "rt/odom", q, nullptr), q,
        nullptr);
    dds_delete_qos(q);
    int matched = 0;
    int odometry = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        geometry_msgs_msg_dds__Twist_ t{{0.3, 0, 0}, {0, 0, 0}};
        if (writing) dds_write(writer, &t);
        void* samples[1] = {nullptr};
        dds_sample_info_t info;
        while (dds_take(reader, samples, &info, 1, 1) == 1) {
            odometry += info.valid_data ? 1 : 0;
            dds_return_loan(reader, samples, 1);
            samples[0] = nullptr;
        }
        dds_publication_matched_status_t status{};
        dds_get_publication_matched_status(writer, &status);
        if (static_cast<int>(status.total_count) > matched)
            matched = static_cast<int>(status.total_count);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("writer=%s matched=%d odometry=%d\n", writing ? "ok" : "refused", matched,
                odometry);
    dds_delete(participant);
    return 0;
}
