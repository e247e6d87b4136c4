// The host values the game is handed in place of pointers. Every game host
// of a product that runs in one process shares one "game.dll": the library
// is loaded once, so whatever state the game keeps for the whole process may
// call one host back with the value it was given for another, also after
// that other host is gone. A value here is a number that is never handed out
// again in the process, and it stands for its token only while that token
// lives; a callback with any other value finds nothing. The registry is
// shared by hosts on several browser threads, so it takes a lock.
#pragma once

class HostToken;

namespace HostRegistry {

// A new value for token, whose host lives on the calling thread; null once
// the values of the process are used up (a game then calls back with null,
// which no host answers).
void* Add(HostToken* token);
// The value stands for nothing from here on.
void Remove(void* value);
// The token the value stands for, when it is alive and the calling thread
// is its host's: the hosts expect the game to call them from their own
// thread. Null otherwise.
HostToken* Find(void* value);

}  // namespace HostRegistry
