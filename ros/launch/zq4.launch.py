"""Starts zq4-ros and, with the chassis model, robot_state_publisher.

    ros2 launch zq4.launch.py port:=/dev/ttyUSB0 namespace:=robot1 frame_prefix:=robot1/

Arguments: executable (default zq4-ros, found on PATH), port, namespace, node_name (zq4_ros),
frame_prefix, params_file (zq4.yaml next to this file), robot_state_publisher (true).
"""

import os

from launch import LaunchDescription
from launch.actions import DeclareLaunchArgument, OpaqueFunction
from launch.substitutions import LaunchConfiguration
from launch_ros.actions import Node

HERE = os.path.dirname(os.path.realpath(__file__))
MODEL = os.path.join(HERE, "..", "urdf", "zq4.urdf")


def _nodes(context):
    def arg(name):
        return LaunchConfiguration(name).perform(context)

    namespace = arg("namespace")
    prefix = arg("frame_prefix")
    overrides = {}
    if arg("port"):
        overrides["port"] = arg("port")
    if prefix:
        overrides["frame_prefix"] = prefix
    nodes = [
        # No package: zq4-ros is a plain program, not part of a ROS 2 workspace.
        Node(
            executable=arg("executable"),
            name=arg("node_name"),
            namespace=namespace,
            parameters=[arg("params_file"), overrides],
            output="screen",
        )
    ]
    if arg("robot_state_publisher").lower() == "true":
        with open(MODEL, encoding="utf-8") as f:
            description = f.read()
        # zq4-ros puts the frame prefix before its joint names too.
        description = description.replace('<joint name="', '<joint name="' + prefix)
        nodes.append(
            Node(
                package="robot_state_publisher",
                executable="robot_state_publisher",
                namespace=namespace,
                parameters=[{"robot_description": description, "frame_prefix": prefix}],
                output="screen",
            )
        )
    return nodes


def generate_launch_description():
    defaults = {
        "executable": "zq4-ros",
        "port": "",
        "namespace": "",
        "node_name": "zq4_ros",
        "frame_prefix": "",
        "params_file": os.path.join(HERE, "zq4.yaml"),
        "robot_state_publisher": "true",
    }
    return LaunchDescription(
        [DeclareLaunchArgument(name, default_value=value) for name, value in defaults.items()]
        + [OpaqueFunction(function=_nodes)]
    )
