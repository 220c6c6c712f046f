#pragma once
// The sending side of the command socket of TfxCommRX: hands one text command to the program of
// this user that owns the socket, as a WM_COPYDATA message would, and waits for its answer.
// Plain POSIX sockets: a program that only hands on its command and ends needs no Qt
// application object and no display.
#include <string>

enum class TCommSendResult {
    NoReceiver,  // no program of this user listens (none runs, or a socket file was left behind)
    Delivered,   // the message was written whole and answered
    Failed,      // a receiver was there but the message could not be handed over
};

// Sends Text (without a terminating zero, dwData 0) to the running program. On Failed, Error
// says why in one line.
TCommSendResult SendCommand(const std::string& Text, std::string& Error);
