# device.mk lines for privlog: add them to the product's makefile
# (device.mk or the product's own .mk).

# The command with its rc (privlog.rc: its two services and the partition's
# labels and owner at post-fs-data), and the example capture services'
# wrapper with their rc (device/logger_capture.rc).  A device with capture
# services of its own leaves logger_capture.sh out.
PRODUCT_PACKAGES += \
    privlog \
    logger_capture.sh

# Capture without a stored private flag on an engineering build: the boot
# decision captures on the first boot, and on later boots while
# /data/system.notfirstrun exists (the README's boot decision table).
# User builds leave rw.logger unset and capture only on the apps' flags.
ifneq ($(TARGET_BUILD_VARIANT),user)
PRODUCT_SYSTEM_EXT_PROPERTIES += rw.logger=1
endif
