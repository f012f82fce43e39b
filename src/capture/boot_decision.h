// boot_decision.h - whether private capture runs during this boot.
#pragma once

void handlerPrivateLog();
