#pragma once
// The editor's own factory set: 50 general-purpose templates driving MIDI
// control changes, the 50th a neutral "Init" template whose knobs become
// the knobs of every initialised template.

class RemoteMemAPI;

// Writes the 50 templates into the given bank.
void fillFactoryTemplates(RemoteMemAPI &memory, int bank);
