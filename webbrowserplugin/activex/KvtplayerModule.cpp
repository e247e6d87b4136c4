// The exports of the control library.
#include <windows.h>
#include <olectl.h>

#include "Administrator.h"
#include "CkvtplayerCtrl.h"
#include "ClassFactory.h"
#include "ComModule.h"
#include "ControlRegistration.h"
#include "FileSystem.h"
#include "GameThreads.h"
#include "KvtplayerFactories.h"
#include "ThreadEnd.h"

namespace {

kvtplayer::RegistrationModule ThisModule()
{
    size_t count = 0;
    comcontrol::ClassFactory* const* factories = kvtplayer::LibraryFactories(&count);
    return kvtplayer::RegistrationModule{comcontrol::ComModule::Instance(), factories, count};
}

} // namespace

// Thread notifications stay on: the library keeps state per thread id, which
// an ending thread must leave behind for no later thread of the same id.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        comcontrol::ComModule::SetInstance(instance);
    if (reason == DLL_THREAD_DETACH) {
        kvtplayer::CkvtplayerCtrl::ForgetThisThread();
        ThreadEnd::ForgetCallingThread();
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    size_t count = 0;
    comcontrol::ClassFactory* const* factories = kvtplayer::LibraryFactories(&count);
    return comcontrol::ClassFactory::GetClassObject(factories, count, clsid, iid, object);
}

// Besides the objects and locks of the COM server, any worker thread of the
// file system still runs this library's code, and a game let go of while its
// code was on the stack still holds the addresses of the library's callbacks
// until it is freed: the library stays loaded until neither is left. This
// only answers, and finishes nothing: it may be called from inside such a
// game's own loop. A container that frees the library without
// asking cannot unmap it under those either: each holds a reference on it.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    bool idle = comcontrol::ComModule::CanUnload() && FileSystem::RunningThreadCount() == 0 &&
                GameThreads::KeptGameCount() == 0;
    return idle ? S_OK : S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return kvtplayer::RegisterServer(IsAdministrator(), ThisModule());
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return kvtplayer::UnregisterServer(ThisModule());
}
