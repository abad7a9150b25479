#version 120
// The catcher's position and its place in the shadow light's texture.
uniform mat4 worldViewProj;
uniform mat4 texWorldViewProj;
varying vec4 shadowUV;
void main()
{
    gl_Position = worldViewProj * gl_Vertex;
    shadowUV = texWorldViewProj * gl_Vertex;
}
