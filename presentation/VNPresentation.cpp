/*
 * Registers the presentation's script types and connects the presentation to the engine. It
 * installs a display factory that builds a VNDisplay at the requested size, a hosted-thread
 * factory for ".swf", the browser, and the operations text layers use to reach their contexts.
 * vnInstallPresentation registers the types first and then sets the display factory.
 */
#include "presentation/VNPresentation.h"

#include "engine/core/VNEngine.h"
#include "engine/core/VNEngineServices.h"
#include "engine/object/VNTypeRegistry.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/movie/VNDirectShow.h"
#include "presentation/movie/VNFlash.h"
#include "presentation/text/VNTextContext.h"
#include "presentation/text/VNTextLayer.h"
#include "presentation/widget/VNButton.h"
#include "presentation/widget/VNMessageWindow.h"
#include "presentation/widget/VNScrollImages.h"
#include "presentation/widget/VNSelectWindow.h"
#include "presentation/widget/VNSlideBar.h"
#include "presentation/widget/VNTextWindow.h"
#include "presentation/widget/VNWindow.h"
#include "presentation/widget/VNWeatherEffect.h"
#include "presentation/web/VNBrowser.h"

namespace {

// Each call returns a new VNDisplay of the given size for the engine passed in.
VNEngineDisplay* createDisplay(VNEngine* engine, int width, int height) { return new VNDisplay(engine, width, height); }

// How text layers reach the contexts that write into them.
const VNTextContextOps kTextContextOps = {
    [](VNEngine* engine, VNTextLayer* layer) -> VNObject* { return new VNTextContext(engine, layer); },
    [](VNTextContext* context, bool all) { context->reset(all); },
    [](VNTextContext* context, VNTextInfo* run) { context->forgetRun(run); },
    [](VNTextContext* context, int width) { context->placeCursor(width); },
};

}  // namespace

void vnRegisterPresentationTypes() {
  // Display and VNTextContext use the NoCreate factory, unlike the rest; in this file their
  // objects are made by createDisplay and by the first entry of kTextContextOps.
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<VNDisplay>>("Display");
  vnRegisterTypeOnce<RegistTypeFactory<VNLayer>>("Layer");
  vnRegisterTypeOnce<RegistTypeFactory<VNTextLayer>>("TextLayer");
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<VNTextContext>>("VNTextContext");
  vnRegisterTypeOnce<RegistTypeFactory<VNButton>>("Button");
  vnRegisterTypeOnce<RegistTypeFactory<VNSlideBar>>("SlideBar");
  vnRegisterTypeOnce<RegistTypeFactory<VNScrollImages>>("ScrollImages");
  vnRegisterTypeOnce<RegistTypeFactory<VNWindow>>("Window");
  vnRegisterTypeOnce<RegistTypeFactory<VNWeatherEffect>>("Weather");
  vnRegisterTypeOnce<RegistTypeFactory<VNTextWindow>>("TextWindow");
  vnRegisterTypeOnce<RegistTypeFactory<VNMessageWindow>>("MessageWindow");
  vnRegisterTypeOnce<RegistTypeFactory<VNSelectWindow>>("SelectWindow");
  vnRegisterTypeOnce<RegistTypeFactory<VNDirectShow>>("DirectShow");
  vnRegisterTypeOnce<RegistTypeFactory<VNFlash>>("Flash");
  // A hosted thread for ".swf" is a VNFlashThread built from the engine and file name.
  vnSetHostedThreadFactory(".swf", [](VNEngine* engine, const char* file) -> VNThread* {
    return new VNFlashThread(engine, file);
  });
  vnRegisterTypeOnce<RegistTypeFactory<VNBrowser>>("Browser");
  vnInstallBrowser();
  // kTextContextOps has static storage, so the pointer handed over stays valid for the whole
  // program.
  vnSetTextContextOps(&kTextContextOps);
}

void vnInstallPresentation() {
  vnRegisterPresentationTypes();
  // The display factory is set only after every type is registered, so any display built
  // afterwards finds its types in place.
  vnSetDisplayFactory(createDisplay);
}
