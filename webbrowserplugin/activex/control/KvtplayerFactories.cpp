#include "KvtplayerFactories.h"

#include "CkvtplayerCtrl.h"
#include "CkvtplayerPropPage.h"
#include "ComModule.h"
#include "ControlRegistration.h"
#include "KvtplayerIds.h"

namespace kvtplayer {

CkvtplayerCtrlFactory::CkvtplayerCtrlFactory()
    : ClassFactory(kControlClsid, &CkvtplayerCtrl::Create)
{
}

bool CkvtplayerCtrlFactory::UpdateRegistry(bool doRegister)
{
    return doRegister ? WriteControlClassKeys(comcontrol::ComModule::Instance())
                      : RemoveControlClassKeys();
}

CkvtplayerPropPageFactory::CkvtplayerPropPageFactory()
    : ClassFactory(kPropPageClsid, &CkvtplayerPropPage::Create)
{
}

bool CkvtplayerPropPageFactory::UpdateRegistry(bool doRegister)
{
    return doRegister ? WritePropPageClassKeys(comcontrol::ComModule::Instance())
                      : RemovePropPageClassKeys();
}

namespace {

// Made as the library loads. Not function-local statics: their guards would
// make the C++ runtime create a mutex at every load that no unload frees.
CkvtplayerCtrlFactory controlFactory;
CkvtplayerPropPageFactory pageFactory;
comcontrol::ClassFactory* const factories[] = {&controlFactory, &pageFactory};

} // namespace

comcontrol::ClassFactory* const* LibraryFactories(size_t* count)
{
    *count = 2;
    return factories;
}

} // namespace kvtplayer
