#version 120
// Red: 1 plus the nearest caster's depth; the cleared texture (0) is
// uncovered, so any red of 1 or more reads as full coverage.
varying float depth;
void main()
{
    gl_FragColor = vec4(1.0 + depth, 0.0, 0.0, 1.0);
}
