#pragma once
// Names a class of a later layer without including it.
struct Model;

int outlineOf(const Model& model);
