# Configuration, string table and icon of the launcher. The shipped program
# embeds config.xml; its test flavour embeds the loopback variant
# config-loopback.xml (every server and URL on 127.0.0.1 at the fixed ports
# written there). config.rc is the same for both: each resource target names
# its configuration file (VELMOR_CONFIG_XML_SHIPPED, VELMOR_CONFIG_XML_TEST).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_config_dir ${CMAKE_CURRENT_LIST_DIR})
set(VELMOR_CONFIG_XML_SHIPPED config.xml)
set(VELMOR_CONFIG_XML_TEST config-loopback.xml)

# The product name is checked by the launcher's own reading of the document
# and common's own rule, built for the build machine: a name the launcher
# would refuse stops the build.
find_program(VELMOR_HOST_CXX NAMES c++ g++ clang++ REQUIRED)
set(VELMOR_PRODUCT_NAME_CHECK ${VELMOR_RESOURCE_BINARY_DIR}/check_product_name
    CACHE INTERNAL "The build's check of the launcher's product name")
set(_name_check_sources ${_config_dir}/check_product_name.cpp
    ${VELMOR_CONFIGURED_PRODUCT_NAME_SOURCES} ${VELMOR_PRODUCT_NAME_RULE_SOURCES})
add_custom_command(
  OUTPUT ${VELMOR_PRODUCT_NAME_CHECK}
  COMMAND ${VELMOR_HOST_CXX} -std=c++17 -O1 -Wall -I${PROJECT_SOURCE_DIR}/common
          -I${PROJECT_SOURCE_DIR}/launcher/config -I${RAPIDXML_DIR} ${_name_check_sources}
          -o ${VELMOR_PRODUCT_NAME_CHECK}
  DEPENDS ${_name_check_sources} ${VELMOR_CONFIGURED_PRODUCT_NAME_HEADERS}
          ${VELMOR_PRODUCT_NAME_RULE_HEADERS}
  COMMENT "Building the build's check of the launcher's product name"
  VERBATIM)

set(_config_checked ${VELMOR_RESOURCE_BINARY_DIR}/config-checked.stamp)
add_custom_command(
  OUTPUT ${_config_checked}
  COMMAND ${VELMOR_PRODUCT_NAME_CHECK} ${_config_dir}/config.xml ${_config_dir}/config-loopback.xml
  COMMAND ${Python3_EXECUTABLE} ${_config_dir}/check_config.py ${_config_dir}/strings.xml
          ${_config_checked} ${_config_dir}/config.xml ${_config_dir}/config-loopback.xml
  DEPENDS ${_config_dir}/check_config.py ${_config_dir}/strings.xml ${_config_dir}/config.xml
          ${_config_dir}/config-loopback.xml ${VELMOR_PRODUCT_NAME_CHECK}
  COMMENT "Checking the launcher's configuration and string table")

set(_icon ${VELMOR_RESOURCE_BINARY_DIR}/velmor.ico)
add_custom_command(
  OUTPUT ${_icon}
  COMMAND ${Python3_EXECUTABLE} ${_config_dir}/make_icon.py ${_icon}
  DEPENDS ${_config_dir}/make_icon.py
  COMMENT "Drawing the launcher's icon")

list(APPEND VELMOR_RESOURCE_SOURCES ${_config_dir}/config.rc)
list(APPEND VELMOR_RESOURCE_DEPENDS ${_config_checked} ${_icon})
set_source_files_properties(${_config_dir}/config.rc PROPERTIES
  OBJECT_DEPENDS "${_config_dir}/config.xml;${_config_dir}/config-loopback.xml;${_config_dir}/strings.xml;${_icon}")
