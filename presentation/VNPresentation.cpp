#include "presentation/VNPresentation.h"

#include "engine/core/VNEngineServices.h"
#include "engine/object/VNTypeRegistry.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/text/VNTextLayer.h"

namespace {

VNEngineDisplay* createDisplay(VNEngine* engine, int width, int height) { return new VNDisplay(engine, width, height); }

}  // namespace

void vnRegisterPresentationTypes() {
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<VNDisplay>>("Display");
  vnRegisterTypeOnce<RegistTypeFactory<VNLayer>>("Layer");
  vnRegisterTypeOnce<RegistTypeFactory<VNTextLayer>>("TextLayer");
}

void vnInstallPresentation() {
  vnRegisterPresentationTypes();
  vnSetDisplayFactory(createDisplay);
}
