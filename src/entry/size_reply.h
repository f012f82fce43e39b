// size_reply.h - size replies to the controller app, in whole megabytes.
#pragma once

class ControllerApp;

void report_free_size(ControllerApp& app);
void report_total_size(ControllerApp& app);
