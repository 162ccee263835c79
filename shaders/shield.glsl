// The dome of a shield hit: a bright ring of energy that spreads out from the point of impact
// (the dome's +Z pole, along the hit normal) over the sphere, fading as `fade` runs 0 to 1.
// Additive and two-sided so the far wall of the dome glows through faintly.
#pragma render additive no_depth_write cull_none
uniform vec4 shield_color = vec4(0.4, 0.75, 1.0, 1.0);
uniform float fade = 0.0;

#vertex
void main() {
  vx_standard_vertex();
  vx_v_custom = vec4(vx_position, 0.0);
}

#fragment
void main() {
  vec3 p = normalize(vx_v_custom.xyz);
  // 0 at the pole facing the shot, 1 at the far pole.
  float polar = acos(clamp(p.z, -1.0, 1.0)) / VX_PI;
  // The wave front runs from the pole toward the rim as the hit ages.
  float front = 0.08 + fade * 0.45;
  float ring = exp(-pow((polar - front) / 0.07, 2.0));
  float core = (1.0 - smoothstep(0.0, 0.18, polar)) * (1.0 - fade);
  // Hexagon-like cells so the dome reads as a shield, not a flash.
  vec2 cell = vec2(atan(p.y, p.x) * 6.0 / VX_PI, polar * 24.0);
  float lines = smoothstep(0.42, 0.5, abs(fract(cell.x + 0.5 * floor(cell.y)) - 0.5)) +
                smoothstep(0.42, 0.5, abs(fract(cell.y) - 0.5));
  float hemi = 1.0 - smoothstep(0.45, 0.7, polar);
  float a = (ring * (1.0 + lines * 0.6) + core * 1.5 + lines * 0.12 * hemi) * (1.0 - fade);
  vx_frag_color = vec4(shield_color.rgb * a * 2.0, clamp(a, 0.0, 1.0));
}
