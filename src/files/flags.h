// flags.h - the accessors of the flag and exchange files.
#pragma once

int read_private_flag();  // 0 or 1; -1 when missing or any other value
int read_app_flag();      // the same for the controller app's flag
void write_flag(int flag);
void write_app_flag(int flag);
int isFirstBoot();        // 1 while nothing exists at /logger/boot_flag
void write_boot_flag();
// One controller child each; a request run uses one ControllerApp for all
// (files/controller_app.h).
int read_ops();           // the request word; 0 when missing
void clear_ops();
