// A capital beam's open cylinders (the soft glow, the white-hot core and the travelling
// pulses): radius 1, height 1 along local Y, stretched by the node to the beam. Brightest
// where the surface faces the eye (the beam's axis), fading to its silhouette; energy flows
// along it and may twist in a spiral. Pulses soften their ends (end_soft) and fade off the
// axis more (axis_fade).
#pragma render additive no_depth_write cull_none
uniform vec4 beam_color = vec4(0.4, 0.8, 1.0, 1.0);
uniform float brightness = 1.0;
uniform float edge_soft = 2.0;
uniform float white_hot = 0.1;
uniform float spiral_amt = 0.0;
uniform float flow_speed = 1.0;
uniform float end_soft = 0.0;
uniform float axis_fade = 0.0;
uniform float beam_len = 1.0;

#vertex
out float beam_y;
void main() {
  vx_standard_vertex();
  beam_y = vx_position.y + 0.5;
}

#fragment
in float beam_y;
void main() {
  vec3 n = normalize(vx_v_normal);
  vec3 v = normalize(vx_camera_position - vx_v_world_position);
  float facing = abs(dot(n, v));
  float body = pow(facing, edge_soft);
  // Flow along the beam in metres, so long and short beams stream at the same pace.
  float along = beam_y * beam_len;
  float swirl = vx_v_uv.x * 6.2831853 * 3.0 * spiral_amt;
  float flow = 0.75 + 0.25 * sin(along * 0.6 - vx_time * flow_speed * 18.0 + swirl);
  float ends = 1.0;
  if (end_soft > 0.0) ends = smoothstep(0.0, 0.5 * end_soft, beam_y) * smoothstep(0.0, 0.5 * end_soft, 1.0 - beam_y);
  float a = body * flow * ends * mix(1.0, facing, axis_fade);
  vec3 col = mix(beam_color.rgb, vec3(1.0), white_hot * body);
  vx_frag_color = vec4(col * brightness * 2.0, clamp(a, 0.0, 1.0));
}
