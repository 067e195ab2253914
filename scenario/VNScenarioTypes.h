// The script types of the scenario library. Like the engine's vnRegisterAllTypes, registration is
// one explicit call (the executable makes it beside the engine's): self-registering statics in a
// static library are dropped by the linker when nothing references their file.
#pragma once

// Registers "ScenePlayer", "Environment", "EnvLayer" and "Character"; calling it again changes nothing.
void vnRegisterScenarioTypes();
