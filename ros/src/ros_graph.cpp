#include "ros_graph.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "rmw_dds_common.h"

namespace zq4ros {
namespace {

constexpr const char* type_name = "rmw_dds_common::msg::dds_::ParticipantEntitiesInfo_";

// The Humble layout's description under the type name both layouts share on the wire.
dds_topic_descriptor_t renamed(const dds_topic_descriptor_t& d, const char* name) {
    return {d.m_size, d.m_align,          d.m_flagset,    d.m_nkeys,
            name,     d.m_keys,           d.m_nops,       d.m_ops,
            d.m_meta, d.type_information, d.type_mapping, d.restrict_data_representation};
}

template <typename Gid>
Gid gid_of(dds_entity_t entity) {
    dds_guid_t guid{};
    dds_get_guid(entity, &guid);
    Gid g{};
    static_assert(sizeof g.data_ >= sizeof guid.v);
    std::memcpy(g.data_, guid.v, sizeof guid.v);
    return g;
}

template <typename Info, typename Node, typename Gid>
void write(dds_entity_t writer, dds_entity_t participant, const std::string& name_space,
           const std::string& name, std::span<const dds_entity_t> readers,
           std::span<const dds_entity_t> writers) {
    std::vector<Gid> reader_gids;
    std::vector<Gid> writer_gids;
    for (const auto e : readers) reader_gids.push_back(gid_of<Gid>(e));
    for (const auto e : writers) writer_gids.push_back(gid_of<Gid>(e));
    std::string ns = "/" + name_space;
    std::string node_name = name;
    Node node{};
    node.node_namespace_ = ns.data();
    node.node_name_ = node_name.data();
    node.reader_gid_seq_ = {static_cast<std::uint32_t>(reader_gids.size()),
                            static_cast<std::uint32_t>(reader_gids.size()), reader_gids.data(),
                            false};
    node.writer_gid_seq_ = {static_cast<std::uint32_t>(writer_gids.size()),
                            static_cast<std::uint32_t>(writer_gids.size()), writer_gids.data(),
                            false};
    Info info{};
    info.gid_ = gid_of<Gid>(participant);
    info.node_entities_info_seq_ = {1, 1, &node, false};
    dds_write(writer, &info);
}

}  // namespace

const dds_topic_descriptor_t& participant_entities_info_type(ros_distro distro) {
    static const dds_topic_descriptor_t humble =
        renamed(rmw_dds_common_humble_msg_dds__ParticipantEntitiesInfo__desc, type_name);
    return distro == ros_distro::humble ? humble
                                        : rmw_dds_common_msg_dds__ParticipantEntitiesInfo__desc;
}

std::string participant_user_data(const std::string& enclave) {
    return "enclave=" + enclave + ";";
}

graph_announcement::graph_announcement(dds_entity_t participant, ros_distro distro)
    : participant_(participant), distro_(distro) {
    dds_qos_t* q = dds_create_qos();
    dds_qset_reliability(q, DDS_RELIABILITY_RELIABLE, DDS_MSECS(100));
    dds_qset_durability(q, DDS_DURABILITY_TRANSIENT_LOCAL);
    dds_qset_history(q, DDS_HISTORY_KEEP_LAST, 1);
    const dds_data_representation_id_t plain[] = {DDS_DATA_REPRESENTATION_XCDR1};
    dds_qset_data_representation(q, 1, plain);
    const dds_entity_t topic = dds_create_topic(
        participant, &participant_entities_info_type(distro), "ros_discovery_info", q, nullptr);
    writer_ = topic < 0 ? topic : dds_create_writer(participant, topic, q, nullptr);
    dds_delete_qos(q);
    if (writer_ < 0) {
        throw std::runtime_error(std::string("cannot create ros_discovery_info: ") +
                                 dds_strretcode(writer_));
    }
}

void graph_announcement::publish(const std::string& name_space, const std::string& name,
                                 std::span<const dds_entity_t> readers,
                                 std::span<const dds_entity_t> writers) {
    if (distro_ == ros_distro::humble) {
        write<rmw_dds_common_humble_msg_dds__ParticipantEntitiesInfo_,
              rmw_dds_common_humble_msg_dds__NodeEntitiesInfo_,
              rmw_dds_common_humble_msg_dds__Gid_>(writer_, participant_, name_space, name, readers,
                                                   writers);
    } else {
        write<rmw_dds_common_msg_dds__ParticipantEntitiesInfo_,
              rmw_dds_common_msg_dds__NodeEntitiesInfo_, rmw_dds_common_msg_dds__Gid_>(
            writer_, participant_, name_space, name, readers, writers);
    }
}

}  // namespace zq4ros
