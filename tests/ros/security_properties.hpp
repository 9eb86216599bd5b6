#pragma once

// DDS Security for the tests' own participants, written out here as DDS Security and Cyclone
// DDS document it and not taken from zq4-ros: a mistake in the driver's properties shows as a
// peer the driver does not admit.

#include <dds/dds.h>

#include <string>

namespace zq4ros_test {

struct security_property {
    const char* name;
    const char* value;
};

// Cyclone DDS's builtin plugins: the library and its entry points for authentication
// (PKI-DH), cryptography (AES-GCM-GMAC) and access control (permissions). Debian keeps them
// off the library search path, in the directory the build found them in.
inline constexpr security_property cyclone_plugins[] = {
    {"dds.sec.auth.library.path", ZQ4_DDS_SECURITY_DIR "/libdds_security_auth.so"},
    {"dds.sec.auth.library.init", "init_authentication"},
    {"dds.sec.auth.library.finalize", "finalize_authentication"},
    {"dds.sec.crypto.library.path", ZQ4_DDS_SECURITY_DIR "/libdds_security_crypto.so"},
    {"dds.sec.crypto.library.init", "init_crypto"},
    {"dds.sec.crypto.library.finalize", "finalize_crypto"},
    {"dds.sec.access.library.path", ZQ4_DDS_SECURITY_DIR "/libdds_security_ac.so"},
    {"dds.sec.access.library.init", "init_access_control"},
    {"dds.sec.access.library.finalize", "finalize_access_control"},
};

// The builtin plugins' participant properties, each with the file of a ROS 2 keystore's
// enclave it names (the value is the URI file:PATH).
inline constexpr security_property enclave_documents[] = {
    {"dds.sec.auth.identity_ca", "identity_ca.cert.pem"},
    {"dds.sec.auth.identity_certificate", "cert.pem"},
    {"dds.sec.auth.private_key", "key.pem"},
    {"dds.sec.access.permissions_ca", "permissions_ca.cert.pem"},
    {"dds.sec.access.governance", "governance.p7s"},
    {"dds.sec.access.permissions", "permissions.p7s"},
};

// A participant of the enclave in directory `enclave` of a test keystore.
inline void add_security_properties(dds_qos_t* q, const std::string& enclave) {
    for (const auto& p : cyclone_plugins) dds_qset_prop(q, p.name, p.value);
    for (const auto& p : enclave_documents) {
        dds_qset_prop(q, p.name, ("file:" + enclave + "/" + p.value).c_str());
    }
}

}  // namespace zq4ros_test
