# BoardConfig.mk lines for privlog: add them to the device's BoardConfig.mk
# (PATH is where this tree sits in the platform tree, e.g.
# vendor/kestronvel/privlog).

# The mount point of the log partition (device/fstab.logger).  The root is
# read-only and built from the image, so only the build can make /logger.
BOARD_ROOT_EXTRA_FOLDERS := logger

# privlog's policy (sepolicy/): its command, rc and properties are in
# system_ext, whose private policy may name platform types and label
# platform-named properties; a vendor folder could label neither.
SYSTEM_EXT_PRIVATE_SEPOLICY_DIRS += PATH/sepolicy
