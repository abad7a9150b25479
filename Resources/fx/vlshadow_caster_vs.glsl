#version 120
// A caster seen from a spot's shadow camera, with its depth along the view.
uniform mat4 worldViewProj;
varying float depth;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    depth = gl_Position.w;
}
