/*
 * Hands back this object for Unknown or Dispatch, with one more reference that the caller
 * releases.
 */
#include "engine/bridge/Dispatch.h"

BridgeStatus Dispatch::queryInterface(BridgeInterface which, Dispatch** out) {
  if (!out) return BRIDGE_POINTER;
  *out = nullptr;
  if (which != BridgeInterface::Unknown && which != BridgeInterface::Dispatch) return BRIDGE_NO_INTERFACE;
  addRef();
  *out = this;
  return BRIDGE_OK;
}
