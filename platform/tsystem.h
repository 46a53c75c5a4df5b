#pragma once
// The calls to the operating system that Qt does not make for Ledra, behind one seam. Two
// builds of it, chosen by the CMake option LEDRA_PORTABLE_IO: tsystem_linux.cpp (datagrams
// taken in batches by recvmmsg, an eventfd to wake the reader, the reception buffer forced
// large, a refused port read from the socket's error queue, mapped blocks offered for huge
// pages) and tsystem_portable.cpp (Qt's UDP socket drained on the reader thread, no word of a
// refused port, the ordinary heap). Above platform/ nothing depends on which, except that a
// refused port is told only where the build can hear of it.
//
// Besides what is declared here, each build implements the system's part of TUdpReader
// (tludpreader.h) and the block allocation of lbig_block_allocator.h.

#include <QHostAddress>
#include <functional>
#include <string>
#include <vector>

// "linux" or "portable": which build this is.
const char* SystemIOKind();

// Looks `host` up off the calling thread and calls `answer` once, from another thread, with the
// addresses found (none when the name is unknown).
void SystemLookup(const std::string& host, std::function<void(std::vector<QHostAddress> found)> answer);
