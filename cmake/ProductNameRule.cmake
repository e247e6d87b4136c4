# The product-name rule of common/ and the launcher's reading of its
# configuration's product name need no Windows headers, so the build
# machine compiles them too: for the build's check of the configuration it
# embeds, for the native tests and for fuzzing.
set(VELMOR_PRODUCT_NAME_RULE_SOURCES
    ${PROJECT_SOURCE_DIR}/common/ProductNameRule.cpp
    ${PROJECT_SOURCE_DIR}/common/StrictTextConversion.cpp
    ${PROJECT_SOURCE_DIR}/common/Sha256.cpp)
set(VELMOR_PRODUCT_NAME_RULE_HEADERS
    ${PROJECT_SOURCE_DIR}/common/ProductNameRule.h
    ${PROJECT_SOURCE_DIR}/common/StrictTextConversion.h
    ${PROJECT_SOURCE_DIR}/common/Sha256.h)
set(VELMOR_CONFIGURED_PRODUCT_NAME_SOURCES
    ${PROJECT_SOURCE_DIR}/launcher/config/ConfiguredProductName.cpp
    ${PROJECT_SOURCE_DIR}/launcher/config/ConfigDocument.cpp)
set(VELMOR_CONFIGURED_PRODUCT_NAME_HEADERS
    ${PROJECT_SOURCE_DIR}/launcher/config/ConfiguredProductName.h
    ${PROJECT_SOURCE_DIR}/launcher/config/ConfigDocument.h)
