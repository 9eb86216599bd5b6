#pragma once

// Cyclone DDS's standard security plugins with an enclave's files, as a secured ROS 2 node
// configures its participant.

#include <dds/dds.h>

#include <string>
#include <utility>

namespace zq4ros_test {

inline void add_security_properties(dds_qos_t* q, const std::string& enclave) {
    const std::string plugins = ZQ4_DDS_SECURITY_DIR;
    const auto file = [&](const char* name) { return "file:" + enclave + "/" + name; };
    const std::pair<std::string, std::string> properties[] = {
        {"dds.sec.auth.library.path", plugins + "/libdds_security_auth.so"},
        {"dds.sec.auth.library.init", "init_authentication"},
        {"dds.sec.auth.library.finalize", "finalize_authentication"},
        {"dds.sec.crypto.library.path", plugins + "/libdds_security_crypto.so"},
        {"dds.sec.crypto.library.init", "init_crypto"},
        {"dds.sec.crypto.library.finalize", "finalize_crypto"},
        {"dds.sec.access.library.path", plugins + "/libdds_security_ac.so"},
        {"dds.sec.access.library.init", "init_access_control"},
        {"dds.sec.access.library.finalize", "finalize_access_control"},
        {"dds.sec.auth.identity_ca", file("identity_ca.cert.pem")},
        {"dds.sec.auth.identity_certificate", file("cert.pem")},
        {"dds.sec.auth.private_key", file("key.pem")},
        {"dds.sec.access.permissions_ca", file("permissions_ca.cert.pem")},
        {"dds.sec.access.governance", file("governance.p7s")},
        {"dds.sec.access.permissions", file("permissions.p7s")},
    };
    for (const auto& [name, value] : properties) dds_qset_prop(q, name.c_str(), value.c_str());
}

}  // namespace zq4ros_test
